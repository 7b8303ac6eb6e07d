#!/usr/bin/env python3
"""tilviewer's command line before any window: --help and --version need no display, an option
nobody knows is named (exit 2) before the missing display is (exit 1), and Qt's own options
(-platform offscreen) are left to Qt. Run without a display, and with Qt's offscreen platform."""

import argparse
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402

NO_DISPLAY = "tilviewer: no display available (set DISPLAY or run under xvfb-run)\n"
UNKNOWN = "tilviewer: Unknown option 'bogus'.\n"


class CommandLine(unittest.TestCase):
    def test_table(self):
        without = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        offscreen = dict(without, QT_QPA_PLATFORM="offscreen")
        # (arguments, environment, exit status, standard error; None: not looked at)
        cases = [
            (["--bogus"], without, 2, UNKNOWN),
            (["--bogus", "x.til"], without, 2, UNKNOWN),
            (["-platform", "offscreen", "--bogus"], without, 2, UNKNOWN),
            (["--bogus"], offscreen, 2, UNKNOWN),
            ([], without, 1, NO_DISPLAY),
            (["-platform", "offscreen"], without, 1, NO_DISPLAY),
            (["--help"], without, 0, ""),
            (["--version"], without, 0, ""),
        ]
        for arguments, env, status, error in cases:
            with self.subTest(" ".join(arguments) or "no arguments",
                              display="offscreen" if env is offscreen else "none"):
                result = harness.run([harness.args.tilviewer, *arguments], env=env, timeout=60)
                self.assertEqual(result.returncode, status, result.stderr)
                # Qt may add a line of its own (XDG_RUNTIME_DIR) once it runs.
                if env is offscreen:
                    self.assertTrue(result.stderr.endswith(error), result.stderr)
                else:
                    self.assertEqual(result.stderr, error)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("tilviewer")
    harness.main(parser)
