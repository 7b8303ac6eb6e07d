"""Hostile and broken files: a header that announces a huge picture is refused at once, in bounded
memory, by the module and the Pillow plugin; the fuzz targets' starting corpus, many variants of
it with bytes changed, cut or added, and the fuzzers' grown corpus when there is one, all go
through Image.open(...).load() and quorvex_til.open without a crash."""

import glob
import io
import os
import random
import struct
import subprocess
import sys
import unittest

from PIL import Image

import quorvex_til
import til_fixtures as fx

HERE = os.path.dirname(os.path.abspath(__file__))


def header(type_, width, height, flag8=0, flag16=0, reference=0):
    data = bytearray(26)
    struct.pack_into("<HHH", data, 0, type_, height, width)
    data[16] = flag8
    struct.pack_into("<HI", data, 20, flag16, reference)
    return bytes(data)


# (what, header bytes, refused): a picture of more than 2^26 pixels is refused.
HEADERS = [
    ("paletted 65535 x 65535", header(1, 65535, 65535, flag8=1, reference=0xFFFFFFFF), True),
    ("rgb565 65535 x 65535", header(1, 65535, 65535), True),
    ("sprite 65535 x 65535", header(3, 65535, 65535, flag16=1, reference=26), True),
    ("sprite-spl 65535 x 65535", header(3, 65535, 65535, flag16=7, reference=41), True),
    ("rgb565 8193 x 8192", header(1, 8193, 8192), True),
    ("sprite 1 x 65535 rows", header(3, 1, 65535, flag16=1), False),
    ("paletted 8192 x 8192", header(1, 8192, 8192, flag8=1), False),
]


class HugeHeaders(unittest.TestCase):
    def test_refused_before_anything_is_decoded(self):
        folder = fx.new_folder("huge")
        with open(os.path.join(folder, "42.spl"), "wb") as f:
            f.write(bytes(1032))
        for what, data, refused in HEADERS:
            with self.subTest(what):
                path = os.path.join(folder, what.replace(" ", "_") + ".til")
                with open(path, "wb") as f:
                    f.write(data)
                if refused:
                    with self.assertRaisesRegex(quorvex_til.PictureTooLargeError,
                                                r"more than the 67108864"):
                        Image.open(path)
                    with self.assertRaises(quorvex_til.PictureTooLargeError):
                        quorvex_til.open(path)
                    with self.assertRaises(quorvex_til.PictureTooLargeError):
                        quorvex_til.read_header(data)
                else:
                    with Image.open(io.BytesIO(data)) as im:
                        self.assertEqual(im.size, quorvex_til.read_header(data).size)

    def test_in_bounded_memory(self):
        # The refusals again, in an interpreter that may not take more than 400 MB: a decoder
        # that allocated for the announced picture would fail with MemoryError instead.
        folder = fx.new_folder("huge-bounded")
        paths = []
        for what, data, refused in HEADERS:
            if refused:
                paths.append(os.path.join(folder, what.replace(" ", "_") + ".til"))
                with open(paths[-1], "wb") as f:
                    f.write(data)
        result = subprocess.run(
            [sys.executable, os.path.join(HERE, "open_all.py"), "400"],
            input="\n".join(paths), capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout[-2000:] + result.stderr[-2000:])
        # The module opens each file twice: without a palette and with one.
        self.assertIn(f"('module PictureTooLargeError', {2 * len(paths)})", result.stdout)
        self.assertIn(f"('pillow PictureTooLargeError', {len(paths)})", result.stdout)


def mutations(data, rng, count):
    """Variants of a file: bytes changed, header fields set to their extremes, cut short, grown."""
    out = []
    for _ in range(count):
        v = bytearray(data)
        action = rng.randrange(5)
        if action == 0 and v:
            for _ in range(rng.randrange(1, 8)):
                v[rng.randrange(len(v))] = rng.randrange(256)
        elif action == 1:
            v = v[:rng.randrange(len(v) + 1)]
        elif action == 2 and len(v) >= 34:
            offset = rng.choice((2, 4, 20, 22, 26, 30))
            value = rng.choice((0, 1, 0x7FFF, 0x8000, 0xFFFF, 0xFFFFFFFF, 0x7FFFFFF0))
            struct.pack_into("<I" if offset in (22, 26, 30) else "<H", v, offset,
                             value & (0xFFFFFFFF if offset in (22, 26, 30) else 0xFFFF))
        elif action == 3:
            v += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 64)))
        else:
            # A row record head anywhere in the file: an anchored or huge pixel count.
            if len(v) >= 4:
                at = rng.randrange(len(v) - 3)
                struct.pack_into("<HH", v, at, rng.randrange(65536), rng.choice((0x8000, 0xFFFF,
                                                                                  0x7FFF, 3)))
        out.append(bytes(v))
    return out


class FuzzCorpus(unittest.TestCase):
    def test_every_file_opens_or_fails_cleanly(self):
        seeds = fx.new_folder("seeds")
        fx.run([fx.TILGEN, "--seeds", seeds, os.path.join(fx.SOURCE_DIR, "samples")])
        files = sorted(glob.glob(os.path.join(seeds, "til_file", "*")))
        self.assertGreater(len(files), 10)
        # The palette files the seeds and their variants name, beside them.
        variants = fx.new_folder("variants")
        for n in (1, 7, 42):
            with open(os.path.join(variants, f"{n}.spl"), "wb") as f:
                f.write(bytes((i * 7) % 256 for i in range(1032)))
        rng = random.Random(18)
        for path in list(files):
            with open(path, "rb") as f:
                data = f.read()
            for k, variant in enumerate(mutations(data, rng, 60)):
                name = os.path.join(variants, f"{os.path.basename(path)}.{k}.til")
                with open(name, "wb") as f:
                    f.write(variant)
                files.append(name)
        # The corpus the sanitizer build's fuzzers have grown, when this tree has one.
        grown = os.path.join(fx.SOURCE_DIR, "build-fuzz", "corpus", "til_file")
        files += sorted(glob.glob(os.path.join(grown, "*")))[:5000]
        result = subprocess.run(
            [sys.executable, os.path.join(HERE, "open_all.py"), "2048"],
            input="\n".join(files), capture_output=True, text=True, timeout=550)
        last = result.stdout.strip().splitlines()[-1:] if result.stdout.strip() else []
        self.assertEqual(result.returncode, 0,
                         f"stopped at {last}:\n{result.stderr[-3000:]}")
        self.assertIn("OUTCOMES", result.stdout)
        self.assertIn("'pillow ok'", result.stdout)


# Run in a process of its own, so that a call that waits for a pipe's writer fails the test at its
# timeout instead of stopping it: each line says what was called and what it raised.
PIPE_CALLS = """
import sys
from PIL import Image
import quorvex_til
folder = sys.argv[1]
sprite, pipe = folder + "/sprite_spl.til", folder + "/42.spl"
calls = [
    ("Image.open of a sprite whose palette file is a pipe", lambda: Image.open(sprite)),
    ("quorvex_til.open of that sprite", lambda: quorvex_til.open(sprite)),
    ("read_header of a pipe", lambda: quorvex_til.read_header(pipe)),
    ("a pipe as the palette", lambda: quorvex_til.open(sprite, palette=pipe)),
    ("a pipe as the template",
     lambda: quorvex_til.encode(Image.new("P", (2, 2)), template=pipe)),
]
for what, call in calls:
    try:
        call()
        print(what, ": no error")
    except (OSError, quorvex_til.TilError) as error:
        print(what, ":", error)
"""


class Pipes(unittest.TestCase):
    def test_a_pipe_where_a_file_is_expected_is_refused_at_once(self):
        folder = fx.new_folder("pipes")
        with open(fx.fixture("sprite_spl.til"), "rb") as src, \
                open(os.path.join(folder, "sprite_spl.til"), "wb") as dst:
            dst.write(src.read())
        os.mkfifo(os.path.join(folder, "42.spl"))
        result = subprocess.run([sys.executable, "-c", PIPE_CALLS, folder], capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 5, result.stdout)
        for line in lines:
            self.assertIn("not a regular file", line)


if __name__ == "__main__":
    unittest.main()
