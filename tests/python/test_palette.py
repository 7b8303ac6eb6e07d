"""Palettes from Python: every format written by the module and by tilconv reads back as the same
256 colours, a palette file comes back byte for byte (its skipped bytes from `like`), Pillow reads
the swatch PNG with the palette itself, and malformed palettes raise ValueError naming the line
or byte that is wrong."""

import os
import subprocess
import unittest

from PIL import Image

import quorvex_til
import til_fixtures as fx


def distinct_colours():
    return [(i, 255 - i, (i * 7 + 3) & 0xFF) for i in range(256)]


def spl_bytes(colours, marked=False):
    head = b"QVXPAL01" if marked else bytes(8)
    body = b"".join(bytes((r, g, b, (i ^ 0x5A) if marked else 0))
                    for i, (r, g, b) in enumerate(colours))
    return head + body + (b"tail" if marked else b"")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class PaletteFormats(unittest.TestCase):
    def test_every_format_out_and_back(self):
        folder = fx.new_folder("palettes")
        colours = distinct_colours()
        original = os.path.join(folder, "game.spl")
        with open(original, "wb") as f:
            f.write(spl_bytes(colours, marked=True))
        for format in quorvex_til.PALETTE_FORMATS:
            with self.subTest(format):
                path = os.path.join(folder, "out." + format)
                quorvex_til.write_palette(path, colours)
                self.assertEqual(quorvex_til.read_palette(path), colours)
                self.assertEqual(quorvex_til.read_palette(read_bytes(path), format=format),
                                 colours)
                # Made back into a palette file, byte for byte with the original's skipped bytes.
                back = os.path.join(folder, "back-" + format + ".spl")
                quorvex_til.write_palette(back, quorvex_til.read_palette(path), like=original)
                self.assertEqual(read_bytes(back), read_bytes(original))
                quorvex_til.write_palette(back, quorvex_til.read_palette(path))
                self.assertEqual(read_bytes(back), spl_bytes(colours))

    def test_tilconv_writes_what_the_module_reads(self):
        folder = fx.new_folder("tilconv-palettes")
        colours = distinct_colours()
        spl = os.path.join(folder, "12.spl")
        with open(spl, "wb") as f:
            f.write(spl_bytes(colours))
        written = {"gpl": "12.gpl", "pal": "12.pal", "act": "12.act", "swatch": "12-palette.png"}
        for format, name in written.items():
            with self.subTest(format):
                subprocess.run([os.environ["QUORVEX_TILCONV"], "-q", "-f", format, spl],
                               check=True)
                self.assertEqual(quorvex_til.read_palette(os.path.join(folder, name)), colours)

    def test_pillow_reads_the_swatch_with_the_palette(self):
        folder = fx.new_folder("swatch")
        colours = distinct_colours()
        spl = os.path.join(folder, "3.spl")
        with open(spl, "wb") as f:
            f.write(spl_bytes(colours))
        subprocess.run([os.environ["QUORVEX_TILCONV"], "-q", "-f", "swatch", spl], check=True)
        module_swatch = os.path.join(folder, "module.png")
        quorvex_til.write_palette(module_swatch, colours)
        for path in (os.path.join(folder, "3-palette.png"), module_swatch):
            with self.subTest(path), Image.open(path) as im:
                self.assertEqual(im.mode, "P")
                self.assertEqual(im.size, (128, 128))
                flat = im.getpalette("RGB")
                self.assertEqual([tuple(flat[i:i + 3]) for i in range(0, 768, 3)], colours)
                # Cell i of index i, 16 cells a row, 8 x 8 pixels each.
                for x, y in ((0, 0), (9, 0), (127, 127), (70, 35)):
                    self.assertEqual(im.getpixel((x, y)), (y // 8) * 16 + x // 8)

    def test_malformed_palettes_name_the_line_or_byte(self):
        gimp = "GIMP Palette\nName: t\n" + "".join(f"{i} 1 2\n" for i in range(256))
        cases = [
            ("few", gimp.rsplit("\n", 2)[0] + "\n", "gpl", "it holds 255 entries"),
            ("many", gimp + "1 1 1\n", "gpl", "line 259: more than 256 entries"),
            ("value", gimp.replace("\n5 1 2\n", "\n5 1 999\n"), "gpl", "line 8: a value past 255"),
            ("junk", "\x00\x01garbage", "gpl", "line 1: not a GIMP palette"),
            ("jasc", "JASC-PAL\n0100\n16\n", "pal", "line 3: 16 entries"),
            ("act", "x" * 770, "act", "byte 768"),
            ("spl", "x" * 1000, "spl", "shorter than a palette file's 1032"),
        ]
        for name, text, format, reason in cases:
            with self.subTest(name):
                with self.assertRaises(ValueError) as caught:
                    quorvex_til.read_palette(text.encode("latin-1"), format=format)
                self.assertIn(reason, str(caught.exception))
        with self.assertRaises(ValueError):
            quorvex_til.read_palette(b"no format to tell")
        with self.assertRaises(ValueError):
            quorvex_til.write_palette(os.path.join(fx.new_folder("bad"), "x.gpl"),
                                      distinct_colours()[:255])
        with self.assertRaises(ValueError):
            quorvex_til.write_palette(os.path.join(fx.new_folder("bad"), "x.gpl"),
                                      [(256, 0, 0)] * 256)


if __name__ == "__main__":
    unittest.main()
