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
standard library only; runs on the tests' harness (tests/support/harness.py).
"""

import argparse
import os
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, os.pardir, "support")]
import harness  # noqa: E402
import viewer_e2e  # noqa: E402  (the X server and the person in front of the viewer)
from viewer_e2e import TITLE, VIEW_AT, VIEW_W, VIEW_H, Failure, stop, wait_until  # noqa: E402

# Room for the window at the scale factor 2.
SCREEN = (2560, 1600)
# The client area the window template's 415 x 330 dialog units give with 6 x 13 px base units.
CLIENT = (623, 536)
TOLERANCE = 2  # pixels, for a font whose metrics round a little differently
TIMEOUT = 20.0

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


def show_logs(workdir):
    for name in sorted(os.listdir(workdir)):
        if name.endswith(".log"):
            with open(os.path.join(workdir, name), errors="replace") as f:
                print(f"--- {name}\n{f.read()[-2000:]}")


class WindowSize(unittest.TestCase):
    def measure(self, scale, workdir):
        try:
            return measure(os.path.abspath(harness.args.tilviewer),
                           os.path.abspath(harness.args.sample), scale, workdir)
        except (Failure, subprocess.SubprocessError, OSError) as error:
            show_logs(workdir)
            self.fail(f"the viewer runs and shows the picture: {error}")

    def test_client_area_and_scale_factor_2(self):
        workdir = harness.work_folder("window-size-e2e-")
        size1, view1 = self.measure(1, workdir)
        with self.subTest(f"client area {size1[0]} x {size1[1]} is about "
                          f"{CLIENT[0]} x {CLIENT[1]}"):
            self.assertLessEqual(abs(size1[0] - CLIENT[0]), TOLERANCE)
            self.assertLessEqual(abs(size1[1] - CLIENT[1]), TOLERANCE)
        size2, view2 = self.measure(2, workdir)
        with self.subTest(f"at scale factor 2 the client area {size2[0]} x {size2[1]} is twice "
                          f"{size1[0]} x {size1[1]}"):
            self.assertLessEqual(abs(size2[0] - 2 * size1[0]), 1)
            self.assertLessEqual(abs(size2[1] - 2 * size1[1]), 1)
        # Every view pixel at factor 1 is a 2 x 2 block of the same colour at factor 2.
        blurred = 0
        for y in range(VIEW_H * 2):
            row1 = view1[y // 2]
            row2 = view2[y]
            doubled = b"".join(row1[x * 3:x * 3 + 3] * 2 for x in range(VIEW_W))
            if row2 != doubled:
                blurred += 1
        self.assertEqual(blurred, 0, f"at scale factor 2 the view shows the picture sharp, each "
                                     f"pixel doubled: {blurred} of {VIEW_H * 2} rows differ")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="The main window's size and sharpness.")
    parser.add_argument("tilviewer")
    parser.add_argument("sample", help="a .til file the viewer starts with")
    harness.main(parser)
