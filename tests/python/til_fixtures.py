"""What the Python package's tests share: the generated .til files of every kind, and tilconv run
on them. The programs come from the build (ctest passes their paths in the environment)."""

import atexit
import glob
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import harness  # noqa: E402

BUILD_DIR = os.environ.get("QUORVEX_BUILD_DIR", "")
SOURCE_DIR = os.environ.get("QUORVEX_SOURCE_DIR", "")
TILCONV = os.environ.get("QUORVEX_TILCONV", "")
TILGEN = os.environ.get("QUORVEX_TILGEN", "")

ALIGNMENTS = ("left", "offset", "right")

_scratch = None


def scratch():
    """A folder of this test process, removed at its end."""
    global _scratch
    if _scratch is None:
        _scratch = tempfile.mkdtemp(prefix="quorvex-python-test-")
        atexit.register(shutil.rmtree, _scratch, True)
    return _scratch


def new_folder(name):
    path = os.path.join(scratch(), name)
    os.makedirs(path, exist_ok=True)
    return path


def run(args, timeout=300, env=None, cwd=None):
    """Runs a program that has to succeed (the tests' harness, tests/support/harness.py)."""
    return harness.run(args, env=env, cwd=cwd, timeout=timeout, check=True)


_fixtures = None


def fixture_folder():
    """The generated files: tilgen's samples and the builder's fixtures, in one folder with the
    palette files the sprite-spl pictures name."""
    global _fixtures
    if _fixtures is None:
        folder = new_folder("fixtures")
        run([TILGEN, folder])
        run([TILGEN, "--fixtures", "python", folder])
        _fixtures = folder
    return _fixtures


def fixture(name):
    return os.path.join(fixture_folder(), name)


def fixture_names():
    """Every generated .til file that decodes (the one whose palette file is missing aside)."""
    names = sorted(os.path.basename(p) for p in glob.glob(os.path.join(fixture_folder(), "*.til")))
    return [n for n in names if "missing" not in n]


_pngs = {}


def tilconv_png(name, align="offset", transparent=False):
    """The PNG tilconv writes for a fixture: the picture every reader must agree with."""
    key = (align, transparent)
    if key not in _pngs:
        out = new_folder(f"png-{align}-{'t' if transparent else 'o'}")
        args = [TILCONV, "-q", "-f", "png", "-a", align, "-o", out]
        if transparent:
            args.append("--transparent")
        run(args + [fixture(n) for n in fixture_names()])
        _pngs[key] = out
    return os.path.join(_pngs[key], os.path.splitext(name)[0] + ".png")


def tilconv_tga(path, out_folder, extra=()):
    """The TGA tilconv writes for any .til file: the pixels the viewer shows and saves."""
    run([TILCONV, "-q", "-f", "tga", "-o", out_folder, *extra, path])
    return os.path.join(out_folder, os.path.splitext(os.path.basename(path))[0] + ".tga")


def png_entry0_transparent(png):
    """0 when an indexed PNG marks palette entry 0 (and it alone) transparent, else None. Pillow
    gives a single transparent entry as its index, several as the bytes of the tRNS chunk."""
    trns = png.info.get("transparency") if png.mode == "P" else None
    if isinstance(trns, bytes):
        trns = 0 if trns[:1] == b"\x00" and all(a == 255 for a in trns[1:]) else None
    return 0 if trns == 0 else None
