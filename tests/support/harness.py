"""The harness of the Python tests that ctest runs as programs (end to end, packaging, plugins):
unittest from the standard library, given the paths ctest passes on the command line.

A test file puts this folder on its path, describes its arguments with argparse, writes its
checks as unittest.TestCase classes, and ends with

    if __name__ == "__main__":
        harness.main(parser)

`main` parses the program's own arguments into `harness.args` and runs the file's tests with
unittest (anything it does not know, such as `-k PATTERN`, goes to unittest). The status is 1
when a test or a subtest failed or erred, so ctest fails. Checks that must all be made even when
one fails (one per sample, one per installed file) each go in `with self.subTest(name):`.
Whatever must not outlive the run (a folder, a server) is registered with
`unittest.addModuleCleanup`: those cleanups run at the end, and also when ctest stops the
program (SIGTERM) or the user does (Ctrl-C).
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

# The program's own arguments, once main has parsed them.
args = argparse.Namespace()


class ProgramFailed(AssertionError):
    """A program that had to succeed ended with another status."""


def run(command, env=None, cwd=None, timeout=120, text=True, check=False):
    """Runs a program to its end, its output captured (as text unless TEXT is false). With CHECK,
    a status other than 0 fails the test with the program's error output; otherwise the caller
    looks at the result."""
    result = subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=text,
                            timeout=timeout)
    if check and result.returncode != 0:
        said = result.stdout + result.stderr
        said = said if text else said.decode(errors="replace")
        raise ProgramFailed(f"{' '.join(map(str, command))} failed ({result.returncode}): "
                            f"{said.strip()}")
    return result


def work_folder(prefix):
    """A new temporary folder, removed when the run ends however it ends."""
    path = tempfile.mkdtemp(prefix=prefix)
    unittest.addModuleCleanup(shutil.rmtree, path, True)
    return path


def _stop(number, _frame):
    raise KeyboardInterrupt(f"stopped by signal {number}")


def main(parser=None):
    """Parses the command line with PARSER into `args`, runs the tests of __main__ verbosely and
    exits with 0 when all passed, else 1."""
    global args
    parser = parser or argparse.ArgumentParser()
    args, rest = parser.parse_known_args()
    signal.signal(signal.SIGTERM, _stop)
    try:
        program = unittest.main(module="__main__", argv=[sys.argv[0], "-v", *rest], exit=False)
        ok = program.result.wasSuccessful() and program.result.testsRun > 0
    except KeyboardInterrupt as stopped:
        print(f"\n{os.path.basename(sys.argv[0])}: {stopped or 'interrupted'}", flush=True)
        ok = False
    finally:
        unittest.doModuleCleanups()
    sys.exit(0 if ok else 1)
