#!/usr/bin/env python3
"""What `make install` delivers from a build without Qt (a server that only converts).

    install_without_qt.py BUILD_DIR VERSION

Installs the build into a temporary DESTDIR: the converter, its manual page (with the version
filled in), the MIME types and the thumbnailer entry are there, and nothing of the viewer. The
installed tilconv converts a file and states the version. Python's standard library only; runs
on the tests' harness (tests/support/harness.py).
"""

import argparse
import gzip
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import harness  # noqa: E402

APP_ID = "io.github.quorvex.tilviewer"

EXPECTED = [
    "bin/tilconv",
    "share/man/man1/tilconv.1.gz",
    f"share/mime/packages/{APP_ID}.xml",
    "share/thumbnailers/tilviewer.thumbnailer",
    "share/doc/quorvex-tilviewer/copyright",
]
VIEWER_ONLY = [
    "bin/tilviewer",
    "share/man/man1/tilviewer.1.gz",
    f"share/applications/{APP_ID}.desktop",
    f"share/metainfo/{APP_ID}.metainfo.xml",
]

# A 2 x 1 16-bit picture: type 1, sub 0, its two pixels red and blue.
TINY_TIL = (bytes([1, 0, 1, 0, 2, 0]) + bytes(20) +
            bytes([0x00, 0xF8, 0x1F, 0x00]))


class InstallWithoutQt(unittest.TestCase):
    def test_install(self):
        build, version = os.path.abspath(harness.args.build), harness.args.version
        work = harness.work_folder("install-without-qt-")
        destdir = os.path.join(work, "root")
        result = harness.run(["cmake", "--install", build, "--prefix", "/usr/local"],
                             env=dict(os.environ, DESTDIR=destdir), timeout=300)
        with self.subTest("cmake --install into a DESTDIR"):
            self.assertEqual(result.returncode, 0, result.stderr)
        prefix = os.path.join(destdir, "usr/local")
        for relative in EXPECTED:
            with self.subTest(f"installed {relative}"):
                path = os.path.join(prefix, relative)
                self.assertTrue(os.path.isfile(path) and os.path.getsize(path) > 0)
        for relative in VIEWER_ONLY:
            with self.subTest(f"no {relative}"):
                self.assertFalse(os.path.exists(os.path.join(prefix, relative)))
        tilconv = os.path.join(prefix, "bin/tilconv")
        with self.subTest("tilconv is executable"):
            self.assertTrue(os.access(tilconv, os.X_OK))
        man = os.path.join(prefix, "share/man/man1/tilconv.1.gz")
        if os.path.isfile(man):
            with open(man, "rb") as f:
                text = gzip.decompress(f.read()).decode()
            with self.subTest(f"tilconv(1) states version {version}"):
                first = text.splitlines()[0]
                self.assertTrue(first.startswith(".TH TILCONV 1 "), first)
                self.assertIn(f"Quorvex til viewer {version}", text)
                self.assertNotIn("@", first)
        if os.access(tilconv, os.X_OK):
            result = harness.run([tilconv, "--version"], timeout=30)
            with self.subTest(f"tilconv --version says {version}"):
                self.assertTrue(result.stdout.strip().endswith(" " + version), result.stdout)
            til = os.path.join(work, "tiny.til")
            with open(til, "wb") as f:
                f.write(TINY_TIL)
            result = harness.run([tilconv, "-o", work, til], timeout=60)
            tga = os.path.join(work, "tiny.tga")
            with self.subTest("the installed tilconv converts"):
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(os.path.isfile(tga))
                self.assertEqual(os.path.getsize(tga), 18 + 2 * 3)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="What make install delivers without Qt.")
    parser.add_argument("build")
    parser.add_argument("version")
    harness.main(parser)
