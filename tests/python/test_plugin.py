"""The Pillow plugin: Image.open of every generated file gives tilconv's picture, in mode "P" with
the palette or "RGB" for the 16-bit kind, with the header in info; opening reads the header only."""

import io
import unittest

from PIL import Image

import quorvex_til
import til_fixtures as fx


class RecordingFile(io.BytesIO):
    """A file object that remembers how far into it anything was read."""

    def __init__(self, data):
        super().__init__(data)
        self.furthest = 0

    def read(self, size=-1):
        data = super().read(size)
        self.furthest = max(self.furthest, self.tell())
        return data


class OpenAsTilconvWrites(unittest.TestCase):
    def test_every_file_equals_tilconvs_png(self):
        for name in fx.fixture_names():
            with self.subTest(file=name), Image.open(fx.fixture(name)) as im:
                til = quorvex_til.open(fx.fixture(name))
                self.assertEqual(im.format, "QUORVEX_TIL")
                self.assertEqual(im.size, (til.width, til.height))
                self.assertEqual({k: im.info[k] for k in ("type", "sub", "kind")},
                                 {"type": til.type, "sub": til.sub, "kind": til.kind})
                with Image.open(fx.tilconv_png(name)) as png:
                    if til.kind == "rgb565":
                        self.assertEqual(im.mode, "RGB")
                        self.assertEqual(im.tobytes(), png.tobytes())
                    else:
                        self.assertEqual(im.mode, "P")
                        self.assertEqual(im.tobytes(), png.tobytes())
                        self.assertEqual(im.getpalette(), png.getpalette())
                        self.assertEqual(im.convert("RGB").tobytes(), png.convert("RGB").tobytes())

    def test_uncovered_cells_are_transparent_when_that_is_exact(self):
        for name in fx.fixture_names():
            with self.subTest(file=name), Image.open(fx.fixture(name)) as im:
                im.load()
                with Image.open(fx.tilconv_png(name, transparent=True)) as png:
                    png.load()
                    expected = fx.png_entry0_transparent(png)
                    self.assertEqual(im.info.get("transparency"), expected)
                    if expected is not None:
                        self.assertEqual(im.convert("RGBA").tobytes(),
                                         png.convert("RGBA").tobytes())

    def test_a_decoded_til_gives_the_same_image(self):
        for name in fx.fixture_names():
            with self.subTest(file=name), Image.open(fx.fixture(name)) as im:
                made = quorvex_til.open(fx.fixture(name)).image()
                self.assertEqual((made.mode, made.size, made.tobytes()),
                                 (im.mode, im.size, im.tobytes()))
                self.assertEqual(made.getpalette(), im.getpalette())
                self.assertEqual(made.info, im.info)

    def test_palette_file_in_info(self):
        with Image.open(fx.fixture("sprite_spl.til")) as im:
            self.assertEqual(im.info["palette_file"], fx.fixture("42.spl"))
            self.assertEqual(im.info["palette_number"], 41)
        with Image.open(fx.fixture("paletted_7x5.til")) as im:
            self.assertIsNone(im.info["palette_file"])

    def test_opening_reads_only_the_header(self):
        with open(fx.fixture("landscape.til"), "rb") as f:
            data = f.read()
        recording = RecordingFile(data)
        im = Image.open(recording)
        self.assertEqual((im.size, im.mode), ((320, 200), "P"))
        # Pillow reads 16 bytes to test the signature, the plugin the 26 of the header.
        self.assertLessEqual(recording.furthest, 26)
        im.load()
        self.assertEqual(recording.furthest, len(data))
        self.assertEqual(im.tobytes(), quorvex_til.open(data).pixels)

    def test_a_file_object_finds_the_palette_file_beside_it(self):
        with open(fx.fixture("sprite_spl.til"), "rb") as f, Image.open(f) as im:
            self.assertEqual(im.tobytes(), quorvex_til.open(fx.fixture("sprite_spl.til")).pixels)

    def test_the_extension_and_type_are_registered(self):
        self.assertEqual(Image.registered_extensions()[".til"], "QUORVEX_TIL")
        self.assertEqual(Image.MIME["QUORVEX_TIL"], "image/x-quorvex-til")


class OpenFailures(unittest.TestCase):
    def test_missing_palette_file_fails_at_open(self):
        with self.assertRaisesRegex(quorvex_til.PaletteNotFoundError,
                                    "cannot open its palette file .*1000.spl: No such file"):
            Image.open(fx.fixture("sprite_spl_missing.til"))
        with open(fx.fixture("sprite_spl.til"), "rb") as f:
            data = f.read()
        with self.assertRaisesRegex(quorvex_til.PaletteNotFoundError, "42.spl.*no folder"):
            Image.open(io.BytesIO(data))

    def test_a_type_without_pictures_is_not_identified(self):
        with self.assertRaises(Image.UnidentifiedImageError):
            Image.open(io.BytesIO(b"\x02\x00\x03\x00\x03\x00" + bytes(30)))

    def test_empty_picture(self):
        # Pillow has no image without pixels; the module reads one all the same.
        data = b"\x01\x00\x00\x00\x05\x00" + bytes(10) + b"\x01" + bytes(9)
        with self.assertRaises(Image.UnidentifiedImageError):
            Image.open(io.BytesIO(data))
        til = quorvex_til.open(data)
        self.assertEqual((til.size, til.pixels), ((5, 0), b""))


if __name__ == "__main__":
    unittest.main()
