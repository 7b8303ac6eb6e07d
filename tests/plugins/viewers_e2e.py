#!/usr/bin/python3
"""Image viewers of both toolkits showing .til files through the plugins, in a real X server.

    viewers_e2e.py TILCONV SAMPLES_DIR [--gdk-pixbuf LOADER.so QUERY_LOADERS MIME_XML]
                   [--qt5 PLUGIN_DIR]

Starts Xvfb on a free display from :170 to :189, then Eye of GNOME (GTK, through the GdkPixbuf
loader: a loader cache made for the test and a MIME database that knows *.til) and qimgv (Qt 5,
through the Qt plugin: QT_PLUGIN_PATH) with a .til file each, and takes screenshots until the
picture's colours are on the screen: the pixels of tilconv's PNG of the file must be found there,
colour for colour. qimgv also shows a sprite whose palette lies in a palette file beside it.

Needs Xvfb, xdotool, ImageMagick's import, eog, qimgv, dbus-run-session and Pillow. Runs on the
tests' harness (tests/support/harness.py).
"""

import argparse
import collections
import glob
import os
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from plugin_support import gdk_pixbuf_environment, harness, reference, run  # noqa: E402
import viewer_e2e  # noqa: E402  (the X server and screenshots)

DISPLAYS = range(170, 190)
TIMEOUT = 30.0
# The share of the picture's pixels whose exact colours must be on the screen.
SHOWN = 0.95


def screenshot_bytes(xserver):
    return subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"],
                          env=xserver.env, capture_output=True, timeout=30).stdout


def share_on_screen(xserver, png):
    _w, _h, ref = reference(png)
    wanted = collections.Counter(bytes(ref[i:i + 3]) for i in range(0, len(ref), 4)
                                 if ref[i + 3] == 255)
    shot = viewer_e2e.read_ppm(screenshot_bytes(xserver))
    have = collections.Counter(bytes(shot.rgb[i:i + 3]) for i in range(0, len(shot.rgb), 3))
    total = sum(wanted.values())
    return sum(min(n, have[c]) for c, n in wanted.items()) / max(1, total)


class Viewers(unittest.TestCase):

    def show(self, name, command, env, xserver, png, work):
        """Starts a viewer; checks that the picture's colours appear on the screen."""
        log_path = os.path.join(work, name.replace(" ", "_") + ".log")
        with open(log_path, "wb") as log:
            process = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT,
                                       preexec_fn=viewer_e2e.die_with_parent)
        best = 0.0
        try:
            deadline = time.monotonic() + TIMEOUT
            while time.monotonic() < deadline and process.poll() is None:
                best = max(best, share_on_screen(xserver, png))
                if best >= SHOWN:
                    break
                time.sleep(0.5)
        finally:
            viewer_e2e.stop(process)
        with open(log_path, errors="replace") as f:
            log = f.read()[-1500:]
        with self.subTest(f"{name} shows the picture's colours"):
            self.assertTrue(best >= SHOWN,
                            f"{best:.0%} of its pixels found on the screen; log: {log}")

    def test_viewers(self):
        a = harness.args
        tilconv, samples, gdk, qt5 = a.tilconv, a.samples, a.gdk_pixbuf, a.qt5
        with tempfile.TemporaryDirectory(prefix="plugin-viewers-") as work:
            files = os.path.join(work, "files")
            os.makedirs(files)
            for path in glob.glob(os.path.join(samples, "*")):
                subprocess.run(["cp", path, files], check=True)
            ref = os.path.join(work, "ref")
            tils = sorted(glob.glob(os.path.join(files, "*.til")))
            run([tilconv, "-q", "-f", "png", "--transparent", "-o", ref, *tils])
            xserver = viewer_e2e.XServer(work, displays=DISPLAYS)
            xserver.start()
            home = os.path.join(work, "home")
            os.makedirs(home)
            base = dict(xserver.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"), NO_AT_BRIDGE="1",
                        GTK_A11Y="none")
            base.pop("QT_QPA_PLATFORM", None)
            try:
                if gdk:
                    loader, query_loaders, mime_xml = gdk
                    variables, _ = gdk_pixbuf_environment(work, loader, query_loaders, mime_xml)
                    env = dict(base, **variables, GDK_BACKEND="x11")
                    for name in ("landscape", "gradient16"):
                        self.show(f"Eye of GNOME with {name}.til",
                                  ["dbus-run-session", "--", "eog", "--new-instance",
                                   os.path.join(files, name + ".til")],
                                  env, xserver, os.path.join(ref, name + ".png"), work)
                if qt5:
                    env = dict(base, QT_PLUGIN_PATH=os.path.abspath(qt5), QT_QPA_PLATFORM="xcb")
                    for name in ("landscape", "ball"):
                        self.show(f"qimgv with {name}.til",
                                  ["qimgv", os.path.join(files, name + ".til")],
                                  env, xserver, os.path.join(ref, name + ".png"), work)
            finally:
                xserver.stop()


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="Image viewers showing .til files.")
    parser.add_argument("tilconv")
    parser.add_argument("samples")
    parser.add_argument("--gdk-pixbuf", nargs=3, metavar=("LOADER", "QUERY_LOADERS", "MIME_XML"))
    parser.add_argument("--qt5", metavar="PLUGIN_DIR")
    harness.main(parser)
