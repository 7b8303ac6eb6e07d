#!/usr/bin/env python3
"""The main window's size and sharpness in a real X server.

    window_size_e2e.py TILVIEWER SAMPLE.til

Starts Xvfb on a free display and the real tilviewer on it, once as it is and once with
QT_SCALE_FACTOR=2, each time with SAMPLE.til as its file argument. Measures the client area:
the window's width, and its height below the menu bar, which ends where the 600 x 480 view
at client point (10, 10) begins, 10 pixels above it. The window keeps the proportions its
layout was drawn with, about 623 x 536; at the scale factor 2 every part doubles, and the view
shows the picture with every pixel as a sharp 2 x 2 block of the picture at factor 1.

Needs Xvfb, xdotool and ImageMagick's import (scripts/install-deps.sh installs them). Python's
standard library only. Ends with "window size: N passed, M failed" and a non-zero status when
anything failed.
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import viewer_e2e  # noqa: E402  (the X server and the person in front of the viewer)
from viewer_e2e import TITLE, VIEW_AT, VIEW_W, VIEW_H, Failure, stop, wait_until  # noqa: E402

# Room for the window at the scale factor 2.
SCREEN = (2560, 1600)
# The client area the window template's 415 x 330 dialog units give with 6 x 13 px base units.
CLIENT = (623, 536)
TOLERANCE = 2  # pixels, for a font whose metrics round a little differently
TIMEOUT = 20.0

passed = []
failed = []


def check(name, ok, detail=""):
    (passed if ok else failed).append(name)
    print(f"{'ok  ' if ok else 'FAIL'} {name}{'' if ok else ': ' + detail}", flush=True)


def measure(binary, sample, scale, workdir):
    """Runs the viewer at `scale`; returns (client size, the view's rows once the picture
    stands still)."""
    xserver = viewer_e2e.XServer(workdir, SCREEN, displays=range(121, 160))
    xserver.start()
    viewer = viewer_e2e.Viewer(binary, xserver, workdir)
    try:
        env = dict(xserver.env)
        env.pop("QT_QPA_PLATFORM", None)
        if scale != 1:
            env["QT_SCALE_FACTOR"] = str(scale)
        with open(os.path.join(workdir, f"viewer-{scale}.log"), "wb") as log:
            viewer.process = subprocess.Popen([binary, sample], env=env, cwd=workdir,
                                              stdout=log, stderr=subprocess.STDOUT)

        def main_window():
            viewer.require_alive()
            return next((w for w in viewer.visible_windows() if viewer.name(w) == TITLE), None)

        window = wait_until(f'the window "{TITLE}"', TIMEOUT, main_window)
        wx, wy, width, height = viewer.geometry(window)
        view_w, view_h, at = VIEW_W * scale, VIEW_H * scale, VIEW_AT * scale

        def still_view():
            # The view's top edge, down its middle: the first row that the picture or its black
            # background fills, with the window's background above it and left of the view (the
            # menu bar's bottom line runs the window's full width).
            # Then the picture must stand still from one look to the next.
            first = viewer.screenshot()
            column = wx + at + view_w // 2
            background = first.pixel(wx + width - 2, wy + height - 2)
            top = next((y for y in range(wy + at, min(wy + at + 80 * scale, first.height))
                        if first.pixel(column, y) != background and
                        first.pixel(column, y + 1) != background and
                        first.pixel(column - view_w // 4, y) != background and
                        first.pixel(column, y - 1) == background and
                        first.pixel(wx + at // 2, y) == background), None)
            if top is None:
                return None
            rows = [first.row(top + r, wx + at, view_w) for r in range(view_h)]
            if all(row == bytes(len(row)) for row in rows):
                return None  # the picture is not there yet
            time.sleep(0.3)
            second = viewer.screenshot()
            if [second.row(top + r, wx + at, view_w) for r in range(view_h)] != rows:
                return None
            return top, rows

        top, rows = wait_until("the picture in the view", TIMEOUT, still_view)
        menu_bar = top - at - wy
        return (width, height - menu_bar), rows
    finally:
        stop(viewer.process)
        xserver.stop()


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    binary, sample = (os.path.abspath(a) for a in sys.argv[1:])
    with tempfile.TemporaryDirectory(prefix="window-size-e2e-") as workdir:
        try:
            size1, view1 = measure(binary, sample, 1, workdir)
            check(f"client area {size1[0]} x {size1[1]} is about {CLIENT[0]} x {CLIENT[1]}",
                  abs(size1[0] - CLIENT[0]) <= TOLERANCE and
                  abs(size1[1] - CLIENT[1]) <= TOLERANCE)
            size2, view2 = measure(binary, sample, 2, workdir)
            check(f"at scale factor 2 the client area {size2[0]} x {size2[1]} is twice "
                  f"{size1[0]} x {size1[1]}",
                  abs(size2[0] - 2 * size1[0]) <= 1 and abs(size2[1] - 2 * size1[1]) <= 1)
            # Every view pixel at factor 1 is a 2 x 2 block of the same colour at factor 2.
            blurred = 0
            for y in range(VIEW_H * 2):
                row1 = view1[y // 2]
                row2 = view2[y]
                doubled = b"".join(row1[x * 3:x * 3 + 3] * 2 for x in range(VIEW_W))
                if row2 != doubled:
                    blurred += 1
            check("at scale factor 2 the view shows the picture sharp, each pixel doubled",
                  blurred == 0, f"{blurred} of {VIEW_H * 2} rows differ")
        except (Failure, subprocess.SubprocessError, OSError) as error:
            check("the viewer runs and shows the picture", False, str(error))
            for name in sorted(os.listdir(workdir)):
                if name.endswith(".log"):
                    with open(os.path.join(workdir, name), errors="replace") as f:
                        print(f"--- {name}\n{f.read()[-2000:]}")
    print(f"window size: {len(passed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
