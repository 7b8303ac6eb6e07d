"""What the plugin tests share: the table of files they read (the samples and the generated
fixtures of every kind), tilconv's PNG of each file as the reference, and the pixel comparison.

Needs Pillow (python3-pil) to read the reference PNG files. The tests run on the harness
(tests/support/harness.py), which importing this module puts on the path.
"""

import glob
import os
import shutil
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import harness  # noqa: E402
from harness import run  # noqa: E402,F401  (the plugin tests' programs run through the harness)


def gdk_pixbuf_environment(work, loader, query_loaders, mime_xml):
    """A GdkPixbuf loader cache of the system's loaders and LOADER, and a MIME database that knows
    *.til (MIME_XML), both made in WORK. Returns the environment variables that point a program at
    them, and gdk-pixbuf-query-loaders' result."""
    system_dir = run(["pkg-config", "--variable=gdk_pixbuf_moduledir", "gdk-pixbuf-2.0"]).stdout
    system_loaders = sorted(glob.glob(os.path.join(system_dir.strip(), "*.so")))
    queried = run([query_loaders, *system_loaders, loader])
    cache = os.path.join(work, "loaders.cache")
    with open(cache, "w") as f:
        f.write(queried.stdout)
    data = os.path.join(work, "data")
    packages = os.path.join(data, "mime", "packages")
    os.makedirs(packages)
    shutil.copy(mime_xml, packages)
    run(["update-mime-database", os.path.join(data, "mime")])
    variables = {"GDK_PIXBUF_MODULE_FILE": cache, "XDG_DATA_HOME": data,
                 "XDG_DATA_DIRS": data + ":/usr/share"}
    return variables, queried


def make_corpus(work, tilgen, samples, tilconv):
    """Writes the files into WORK/files and tilconv's transparent PNG of each into WORK/ref.
    Returns [(til path, reference PNG path)], the sprites' palette files beside them."""
    files = os.path.join(work, "files")
    ref = os.path.join(work, "ref")
    os.makedirs(files)
    os.makedirs(ref)
    result = run([tilgen, "--fixtures", "plugins", files])
    if result.returncode != 0:
        raise RuntimeError(f"{tilgen} failed: {result.stderr}")
    for pattern in ("*.til", "*.spl"):
        for path in glob.glob(os.path.join(samples, pattern)):
            shutil.copy(path, files)
    tils = sorted(glob.glob(os.path.join(files, "*.til")))
    result = run([tilconv, "-q", "-f", "png", "--transparent", "-o", ref, *tils])
    if result.returncode != 0:
        raise RuntimeError(f"tilconv failed: {result.stderr}")
    return [(t, os.path.join(ref, os.path.basename(t)[:-4] + ".png")) for t in tils]


def reference(png):
    """(width, height, red-green-blue-alpha bytes) of a reference PNG."""
    with Image.open(png) as image:
        rgba = image.convert("RGBA")
        return rgba.width, rgba.height, rgba.tobytes()


def has_transparency(png):
    _w, _h, rgba = reference(png)
    return any(a != 255 for a in rgba[3::4])


def compare(width, height, rgba, png):
    """None when the picture (RGBA bytes, row after row) shows what the reference shows: the same
    size, the same alpha everywhere, the same colour wherever a pixel is not fully transparent.
    Otherwise the first differences, in words."""
    ref_w, ref_h, ref = reference(png)
    if (width, height) != (ref_w, ref_h):
        return f"size {width} x {height}, tilconv's {ref_w} x {ref_h}"
    if len(rgba) != len(ref):
        return f"{len(rgba)} bytes of pixels for {len(ref)}"
    differences = []
    for i in range(0, len(ref), 4):
        got, want = rgba[i:i + 4], ref[i:i + 4]
        if got[3] != want[3] or (want[3] != 0 and got[:3] != want[:3]):
            pixel = i // 4
            differences.append(f"({pixel % width},{pixel // width}) #{got.hex()} "
                               f"for #{want.hex()}")
            if len(differences) == 4:
                break
    return "; ".join(differences) or None


def rgb_to_rgba(rgb):
    out = bytearray()
    for i in range(0, len(rgb), 3):
        out += rgb[i:i + 3] + b"\xff"
    return bytes(out)


def huge_header(kind):
    """30 bytes announcing a 65535 x 65535 picture of a kind: 1 (16-bit), 8 (paletted) or 3
    (a sprite with its palette inside)."""
    head = bytearray(30)
    head[0:2] = (3 if kind == 3 else 1).to_bytes(2, "little")
    head[2:4] = head[4:6] = (65535).to_bytes(2, "little")
    if kind == 8:
        head[16] = 1
    if kind == 3:
        head[20:22] = (1).to_bytes(2, "little")
    return bytes(head)


def write_huge_headers(folder):
    """Writes the three huge headers into FOLDER as huge1.til, huge8.til, huge3.til; returns their
    paths."""
    paths = []
    for kind in (1, 8, 3):
        path = os.path.join(folder, f"huge{kind}.til")
        with open(path, "wb") as f:
            f.write(huge_header(kind))
        paths.append(path)
    return paths
