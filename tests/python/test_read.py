"""quorvex_til.open and read_header against tilconv: for every generated file of every kind, in
each alignment, the module gives the pixels and the palette of tilconv's PNG, the sprite coverage
of tilconv --transparent, and row placements that agree with both."""

import os
import struct
import sys
import threading
import unittest

from PIL import Image

import quorvex_til
import til_fixtures as fx


def png_picture(path):
    """Mode, pixel bytes, palette and RGB bytes of a PNG file."""
    with Image.open(path) as png:
        png.load()
        return png.mode, png.tobytes(), png.getpalette(), png.convert("RGB").tobytes(), png.size


class PixelsAsTilconvWritesThem(unittest.TestCase):
    def test_every_kind_in_every_alignment(self):
        seen_kinds = set()
        for name in fx.fixture_names():
            for align in fx.ALIGNMENTS:
                with self.subTest(file=name, align=align):
                    til = quorvex_til.open(fx.fixture(name), align=align)
                    seen_kinds.add(til.kind)
                    mode, data, palette, rgb, size = png_picture(fx.tilconv_png(name, align))
                    self.assertEqual(til.size, size)
                    if til.kind == "rgb565":
                        self.assertEqual(mode, "RGB")
                        self.assertIsNone(til.palette)
                        self.assertEqual(til.rgb(), data)
                        self.assertEqual(len(til.pixels), 2 * til.width * til.height)
                    else:
                        self.assertEqual(mode, "P")
                        self.assertEqual(til.pixels, data)
                        self.assertEqual(list(til.palette), palette)
                        self.assertEqual(til.rgb(), rgb)
        self.assertEqual(seen_kinds, set(quorvex_til.KINDS))

    def test_bytes_decode_as_the_file_does(self):
        for name in fx.fixture_names():
            with self.subTest(file=name):
                from_file = quorvex_til.open(fx.fixture(name))
                with open(fx.fixture(name), "rb") as f:
                    data = f.read()
                palette = None
                if from_file.kind == "sprite-spl":
                    palette = from_file.palette_file
                from_bytes = quorvex_til.open(data, palette=palette)
                self.assertEqual(from_bytes.pixels, from_file.pixels)
                self.assertEqual(from_bytes.palette, from_file.palette)
                self.assertEqual(from_bytes.rows, from_file.rows)

    def test_coverage_is_the_alpha_of_the_transparent_png(self):
        for name in fx.fixture_names():
            til = quorvex_til.open(fx.fixture(name))
            if til.kind not in ("sprite", "sprite-spl"):
                self.assertIsNone(til.coverage)
                self.assertIsNone(til.rows)
                self.assertIsNone(til.transparency)
                continue
            for align in fx.ALIGNMENTS:
                with self.subTest(file=name, align=align):
                    til = quorvex_til.open(fx.fixture(name), align=align)
                    with Image.open(fx.tilconv_png(name, align, True)) as png:
                        png.load()
                        alpha = png.convert("RGBA").tobytes()[3::4]
                        # Index 0 stands for the uncovered cells exactly when tilconv keeps the
                        # PNG indexed with entry 0 transparent.
                        self.assertEqual(til.transparency, fx.png_entry0_transparent(png))
                    self.assertEqual(bytes(255 if c else 0 for c in til.coverage), alpha)

    def test_rows_place_the_pixels_they_hold(self):
        til = quorvex_til.open(fx.fixture("sprite_rows.til"), align="offset")
        self.assertEqual(til.rows[0], quorvex_til.Row(2, 7, 4))
        self.assertEqual(til.rows[1], quorvex_til.Row(6, 3, 3))   # anchored
        self.assertEqual(til.rows[2], quorvex_til.Row(-3, 12, 6))  # clipped at the left
        self.assertEqual(til.rows[4], quorvex_til.Row(9, 0, 0))    # empty
        for align, first in (("left", 0), ("right", 9 - 4)):
            moved = quorvex_til.open(fx.fixture("sprite_rows.til"), align=align)
            self.assertEqual(moved.rows[0].x_start, first)
            self.assertEqual(moved.rows[1], til.rows[1], "an anchored row does not move")
            self.assertEqual(moved.align, align)

    def test_pixel_and_colour(self):
        til = quorvex_til.open(fx.fixture("rgb565_7x5.til"))
        # The viewer's widening: the freed low bits are set.
        self.assertEqual((til.pixel(0, 0), til.colour(0, 0)), (0x0000, (7, 3, 7)))
        self.assertEqual((til.pixel(1, 0), til.colour(1, 0)), (0xFFFF, (255, 255, 255)))
        self.assertEqual(til.colour(2, 0), (255, 3, 7))
        self.assertEqual(til.colour(4, 0), (7, 3, 255))
        paletted = quorvex_til.open(fx.fixture("paletted_7x5.til"))
        with Image.open(fx.tilconv_png("paletted_7x5.til")) as png:
            png = png.convert("RGB")
            for x, y in ((0, 0), (6, 0), (0, 4), (6, 4), (3, 2)):
                self.assertEqual(paletted.colour(x, y), png.getpixel((x, y)))
        with self.assertRaises(IndexError):
            paletted.pixel(7, 0)

    def test_a_given_palette_replaces_the_files_own(self):
        spl = fx.fixture("42.spl")
        for name in ("paletted_7x5.til", "sprite_rows.til", "sprite_spl_missing.til"):
            with self.subTest(file=name):
                til = quorvex_til.open(fx.fixture(name), palette=spl)
                out = fx.new_folder("given-palette")
                fx.run([fx.TILCONV, "-q", "-f", "png", "-p", spl, "-o", out, fx.fixture(name)])
                _, data, palette, _, _ = png_picture(os.path.join(out, name[:-4] + ".png"))
                self.assertEqual((til.pixels, list(til.palette)), (data, palette))
                with open(spl, "rb") as f:
                    as_bytes = quorvex_til.open(fx.fixture(name), palette=f.read())
                self.assertEqual(as_bytes.palette, til.palette)

    def test_header_alone(self):
        header = quorvex_til.read_header(fx.fixture("sprite_spl.til"))
        self.assertEqual((header.type, header.sub, header.kind, header.size),
                         (3, 0, "sprite-spl", (6, 5)))
        self.assertEqual((header.palette_number, header.palette_name), (41, "42.spl"))
        with open(fx.fixture("paletted_7x5.til"), "rb") as f:
            header = quorvex_til.read_header(f)
            self.assertEqual(f.tell(), 26, "only the header is read")
        self.assertEqual((header.kind, header.size, header.palette_number), ("paletted", (7, 5), None))


class InterpreterLock(unittest.TestCase):
    def test_other_threads_run_while_a_picture_decodes(self):
        # With the switch interval this long, the decoding thread gives the interpreter lock away
        # only where the module releases it: the main thread then runs while the decode is under
        # way, before the thread can say it is done.
        width = height = 4096
        data = bytearray(26 + width * height + 1032)
        struct.pack_into("<HHH", data, 0, 1, height, width)
        data[16] = 1
        struct.pack_into("<I", data, 22, 26 + width * height)
        started = threading.Event()
        done = threading.Event()

        def decode():
            started.set()
            quorvex_til.open(bytes(data))
            done.set()

        interval = sys.getswitchinterval()
        sys.setswitchinterval(1000)
        try:
            thread = threading.Thread(target=decode)
            thread.start()
            started.wait()
            ran_during_decode = not done.is_set()
            thread.join()
        finally:
            sys.setswitchinterval(interval)
        self.assertTrue(ran_during_decode)


class Failures(unittest.TestCase):
    def test_missing_palette_file(self):
        path = fx.fixture("sprite_spl_missing.til")
        with self.assertRaises(quorvex_til.PaletteNotFoundError) as caught:
            quorvex_til.open(path)
        self.assertIsInstance(caught.exception, FileNotFoundError)
        self.assertIn("1000.spl", str(caught.exception))
        self.assertIn("No such file or directory", str(caught.exception))
        self.assertEqual(caught.exception.palette_file,
                         os.path.join(os.path.dirname(path), "1000.spl"))
        with open(path, "rb") as f:
            data = f.read()
        with self.assertRaisesRegex(quorvex_til.PaletteNotFoundError, "1000.spl.*pass a palette"):
            quorvex_til.open(data)

    def test_files_that_are_no_pictures(self):
        cases = [
            (b"\x02\x00\x03\x00\x03\x00" + bytes(20), quorvex_til.TilError, "unsupported type 2"),
            (b"", quorvex_til.TilError, "^an empty file, not a .til file$"),
            (b"\x89PNG\r\n\x1a\n" + bytes(30), quorvex_til.TilError,
             "^a PNG picture, not a .til file$"),
            (b"GIF89a" + bytes(30), quorvex_til.TilError, "^a GIF picture, not a .til file$"),
            (b"\x01\x00\xff\xff\xff\xff", quorvex_til.PictureTooLargeError,
             "65535 x 65535 pixels, more than the 67108864"),
        ]
        for data, error, words in cases:
            with self.subTest(data=data[:8]):
                with self.assertRaisesRegex(error, words):
                    quorvex_til.open(data)
                with self.assertRaisesRegex(error, words):
                    quorvex_til.read_header(data)
        self.assertTrue(issubclass(quorvex_til.TilError, OSError))

    def test_files_that_cannot_be_opened(self):
        with self.assertRaises(FileNotFoundError):
            quorvex_til.open(os.path.join(fx.scratch(), "nothing.til"))
        with self.assertRaises(IsADirectoryError):
            quorvex_til.open(fx.scratch())
        with self.assertRaises(FileNotFoundError):
            quorvex_til.open(fx.fixture("paletted_7x5.til"), palette="no-such.spl")

    def test_unknown_alignment(self):
        with self.assertRaisesRegex(ValueError, "left, offset or right"):
            quorvex_til.open(fx.fixture("sprite_rows.til"), align="centre")


if __name__ == "__main__":
    unittest.main()
