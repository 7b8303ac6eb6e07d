#!/usr/bin/env python3
"""Renders the README's screenshot: the real viewer in Xvfb, showing a sample.

    screenshot.py TILVIEWER SAMPLE.til OUTPUT.png

Starts Xvfb and `tilviewer SAMPLE.til`, waits until the picture stands still in the view and
writes the main window (menu bar and client area; Xvfb has no window manager, so no frame) to
OUTPUT.png with ImageMagick's import. Needs Xvfb, xdotool and ImageMagick.
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import viewer_e2e  # noqa: E402  (the X server and the person in front of the viewer)

VIEW_AT, VIEW_W, VIEW_H = 10, 600, 480


def still_picture(take):
    """True once the view `take()` returns is not all black and stands still, else None."""
    first = take()
    if first == bytes(len(first)):
        return None
    time.sleep(0.3)
    return True if take() == first else None


def with_file_argument(binary, sample, xserver, workdir):
    """Runs `tilviewer SAMPLE`; the viewer and its main window's id once it shows the picture."""
    viewer = viewer_e2e.Viewer(binary, xserver, workdir)
    env = dict(xserver.env)
    env.pop("QT_QPA_PLATFORM", None)
    viewer.process = subprocess.Popen([binary, sample], env=env, cwd=workdir,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def main_window():
        viewer.require_alive()
        return next((w for w in viewer.visible_windows() if viewer.name(w) == viewer_e2e.TITLE),
                    None)

    window = viewer_e2e.wait_until("the main window", 20.0, main_window)
    x, y, width, height = viewer.geometry(window)
    # The view lies at client point (10, 10), under the menu bar: its lower 400 rows are inside
    # the view whatever the bar's height.
    take = lambda: viewer.screenshot().crop(x + VIEW_AT, y + height - 536 + VIEW_AT + 80,
                                           VIEW_W, VIEW_H - 80).rgb
    try:
        viewer_e2e.wait_until("the sample in the view", 20.0, lambda: still_picture(take))
    except viewer_e2e.Failure:
        viewer.quit()
        raise
    return viewer, window


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    binary, sample, output = (os.path.abspath(a) for a in sys.argv[1:])
    with tempfile.TemporaryDirectory(prefix="screenshot-") as workdir:
        xserver = viewer_e2e.XServer(workdir)
        xserver.start()
        viewer = None
        try:
            viewer, window = with_file_argument(binary, sample, xserver, workdir)
            viewer_e2e.run(["import", "-silent", "-window", str(window), output], env=xserver.env)
        finally:
            if viewer is not None:
                viewer.quit()
            xserver.stop()
    print(f"screenshot: wrote {output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
