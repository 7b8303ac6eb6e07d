#!/usr/bin/env python3
"""What `make install` delivers from a build without Qt (a server that only converts).

    install_without_qt.py BUILD_DIR VERSION

Installs the build into a temporary DESTDIR: the converter, its manual page (with the version
filled in), the MIME types and the thumbnailer entry are there, and nothing of the viewer. The
installed tilconv converts a file and states the version. Python's standard library only.
"""

import gzip
import os
import subprocess
import sys
import tempfile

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


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    build, version = os.path.abspath(sys.argv[1]), sys.argv[2]
    failed = []

    def check(name, ok, detail=""):
        if not ok:
            failed.append(name)
        print(f"{'ok  ' if ok else 'FAIL'} {name}{'' if ok else ': ' + detail}", flush=True)

    with tempfile.TemporaryDirectory(prefix="install-without-qt-") as work:
        destdir = os.path.join(work, "root")
        result = subprocess.run(["cmake", "--install", build, "--prefix", "/usr/local"],
                                env=dict(os.environ, DESTDIR=destdir), capture_output=True,
                                text=True, timeout=300)
        check("cmake --install into a DESTDIR", result.returncode == 0, result.stderr)
        prefix = os.path.join(destdir, "usr/local")
        for relative in EXPECTED:
            path = os.path.join(prefix, relative)
            check(f"installed {relative}", os.path.isfile(path) and os.path.getsize(path) > 0)
        for relative in VIEWER_ONLY:
            check(f"no {relative}", not os.path.exists(os.path.join(prefix, relative)))
        tilconv = os.path.join(prefix, "bin/tilconv")
        check("tilconv is executable", os.access(tilconv, os.X_OK))
        man = os.path.join(prefix, "share/man/man1/tilconv.1.gz")
        if os.path.isfile(man):
            with open(man, "rb") as f:
                text = gzip.decompress(f.read()).decode()
            check(f"tilconv(1) states version {version}",
                  text.startswith(".TH TILCONV 1 ") and f"Quorvex til viewer {version}" in text
                  and "@" not in text.splitlines()[0], text.splitlines()[0])
        if os.access(tilconv, os.X_OK):
            result = subprocess.run([tilconv, "--version"], capture_output=True, text=True,
                                    timeout=30)
            check(f"tilconv --version says {version}",
                  result.stdout.strip().endswith(" " + version), result.stdout)
            til = os.path.join(work, "tiny.til")
            with open(til, "wb") as f:
                f.write(TINY_TIL)
            result = subprocess.run([tilconv, "-o", work, til], capture_output=True, text=True,
                                    timeout=60)
            tga = os.path.join(work, "tiny.tga")
            check("the installed tilconv converts", result.returncode == 0 and os.path.isfile(tga)
                  and os.path.getsize(tga) == 18 + 2 * 3, result.stderr)
    print(f"install without Qt: {'failed: ' + ', '.join(failed) if failed else 'all passed'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
