#!/usr/bin/env python3
"""Where `make install` and the Debian package put the format plugins, checked against the
toolkits' own answers.

    plugins_packaging_test.py BUILD_DIR SOURCE_DIR --qt6-read QT6_READ --qt5-read QT5_READ

Asks each toolkit where it looks for plugins (pkg-config's gdk_pixbuf_moduledir, qtpaths6 and
Qt 5's qmake for QT_INSTALL_PLUGINS), installs the build with the prefix /usr/local and with /usr
into temporary DESTDIRs and finds each plugin below the prefix at that folder (exactly the
toolkit's folder for /usr); gdk-pixbuf-query-loaders takes the installed loader, and the installed
Qt plugins read a sample through QImageReader (QT6_READ, QT5_READ: "-" when not built). Then, in
the Debian package (made by the ctest fixture deb_package; the packaging test runs lintian on it):
dpkg-deb -c lists the plugins at the toolkits' folders, Debian's libgdk-pixbuf package watches the
loaders' folder with a trigger (so the package needs no script of its own), and the package
depends on the toolkits' libraries.

Runs on the tests' harness (tests/support/harness.py).
"""

import argparse
import glob
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plugins"))
from plugin_support import harness, run  # noqa: E402
from deb_package import built_package  # noqa: E402

LOADER = "libpixbufloader-til.so"
QT_PLUGIN = "libquorvex-til.so"


def toolkit_folders():
    """{name: absolute folder the toolkit loads the plugin from on this system}."""
    folders = {}
    moduledir = run(["pkg-config", "--variable=gdk_pixbuf_moduledir", "gdk-pixbuf-2.0"])
    if moduledir.returncode == 0 and moduledir.stdout.strip():
        folders["gdk-pixbuf"] = os.path.join(moduledir.stdout.strip(), LOADER)
    qt6 = run(["qtpaths6", "--query", "QT_INSTALL_PLUGINS"])
    if qt6.returncode == 0 and qt6.stdout.strip():
        folders["qt6"] = os.path.join(qt6.stdout.strip(), "imageformats", QT_PLUGIN)
    qt5 = run(["/usr/lib/qt5/bin/qmake", "-query", "QT_INSTALL_PLUGINS"])
    if qt5.returncode == 0 and qt5.stdout.strip():
        folders["qt5"] = os.path.join(qt5.stdout.strip(), "imageformats", QT_PLUGIN)
    return folders


class PluginPackaging(unittest.TestCase):

    def install(self, build, destdir, prefix):
        result = run(["cmake", "--install", build, "--prefix", prefix, "--strip"],
                     env=dict(os.environ, DESTDIR=destdir), timeout=300)
        with self.subTest(f"cmake --install with the prefix {prefix}"):
            self.assertTrue(result.returncode == 0, result.stderr)

    def check_installs(self, build, source, work, folders, readers):
        # /usr/local: each plugin at its toolkit's folder, taken relative to /usr.
        local = os.path.join(work, "local")
        self.install(build, local, "/usr/local")
        for name, path in folders.items():
            relative = os.path.relpath(path, "/usr")
            installed = os.path.join(local, "usr/local", relative)
            with self.subTest(f"{name}: make install puts the plugin at /usr/local/{relative}"):
                self.assertTrue(os.path.isfile(installed), installed)
        # /usr: exactly where the toolkits look.
        usr = os.path.join(work, "usr")
        self.install(build, usr, "/usr")
        for name, path in folders.items():
            with self.subTest(f"{name}: installed for /usr at {path}"):
                self.assertTrue(os.path.isfile(usr + path))
        if "gdk-pixbuf" in folders:
            query = run(["pkg-config", "--variable=gdk_pixbuf_query_loaders", "gdk-pixbuf-2.0"])
            result = run([query.stdout.strip(), usr + folders["gdk-pixbuf"]])
            with self.subTest("gdk-pixbuf-query-loaders takes the installed loader"):
                self.assertTrue(result.returncode == 0 and '"image/x-quorvex-til"' in result.stdout,
                                result.stdout + result.stderr)
        for name, reader in readers.items():
            if name not in folders or not reader:
                continue
            plugins = os.path.dirname(os.path.dirname(usr + folders[name]))
            out = os.path.join(work, name + "-out")
            os.makedirs(out)
            env = dict(os.environ, QT_PLUGIN_PATH=plugins, QT_QPA_PLATFORM="offscreen")
            sample = os.path.join(source, "samples", "landscape.til")
            result = run([reader, out, sample], env=env)
            with self.subTest(f"{name}: the installed plugin reads a sample through QImageReader"):
                self.assertTrue("\tok\t" in result.stdout and "320x200" in result.stdout,
                                result.stdout + result.stderr)

    def check_deb(self, build, folders):
        deb = built_package(build)
        listing = run(["dpkg-deb", "-c", deb]).stdout
        listed = {line.split()[-1].lstrip(".") for line in listing.splitlines() if line.strip()}
        for name, path in folders.items():
            with self.subTest(f"{name}: the package holds {path}"):
                self.assertTrue(path in listed)
        if "gdk-pixbuf" in folders:
            # The loader cache is written again by the trigger of Debian's libgdk-pixbuf package,
            # which watches this folder.
            triggers = ""
            for path in glob.glob("/var/lib/dpkg/info/libgdk-pixbuf-2.0-0*.triggers"):
                with open(path) as f:
                    triggers += f.read()
            folder = os.path.dirname(folders["gdk-pixbuf"])
            with self.subTest("libgdk-pixbuf's trigger watches the folder the loader is in"):
                self.assertRegex(triggers, re.compile(
                    rf"^interest(-noawait)?\s+{re.escape(folder)}\s*$", re.M))
        control = run(["dpkg-deb", "-I", deb]).stdout
        with self.subTest("no maintainer scripts: the toolkit's own trigger refreshes the "
                          "loader cache"):
            self.assertNotRegex(control, r"\b(preinst|postinst|prerm|postrm)\b")
        fields = run(["dpkg-deb", "-f", deb, "Depends"]).stdout
        for name, library in (("gdk-pixbuf", "libgdk-pixbuf-2.0-0"), ("qt5", "libqt5gui5"),
                              ("qt6", "libqt6gui6")):
            if name in folders:
                with self.subTest(f"the package depends on {library}"):
                    self.assertTrue(library in fields, fields)

    def test_plugins_installed(self):
        a = harness.args
        build, source = os.path.abspath(a.build), os.path.abspath(a.source)
        readers = {name: None if path == "-" else path
                   for name, path in (("qt6", a.qt6_read), ("qt5", a.qt5_read))}
        built = {"gdk-pixbuf": glob.glob(os.path.join(build, "plugins/gdk-pixbuf", LOADER)),
                 "qt6": glob.glob(os.path.join(build, "plugins/qt6/imageformats", QT_PLUGIN)),
                 "qt5": glob.glob(os.path.join(build, "plugins/qt5/imageformats", QT_PLUGIN))}
        folders = {name: path for name, path in toolkit_folders().items() if built.get(name)}
        with self.subTest("at least one plugin is built"):
            self.assertTrue(bool(folders), built)
        with tempfile.TemporaryDirectory(prefix="plugin-packaging-") as work:
            self.check_installs(build, source, work, folders, readers)
            self.check_deb(build, folders)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="Where the plugins are installed.")
    parser.add_argument("build")
    parser.add_argument("source")
    parser.add_argument("--qt6-read", required=True, help='the Qt 6 reader, or "-"')
    parser.add_argument("--qt5-read", required=True, help='the Qt 5 reader, or "-"')
    harness.main(parser)
