"""Writing .til files from Python: a picture opened and saved again with its original as the
template gives the original's bytes (canonical files) or its picture (the others); a picture
edited with Pillow and saved comes back in tilconv's TGA (the viewer's pixels) with that edit and
nothing else; new pictures of each kind; colours, sizes and palettes that do not fit fail with a
clear message and write nothing."""

import os
import pathlib
import unittest

from PIL import Image

import quorvex_til
import til_fixtures as fx

# Files in the canonical layout (header; pixels or row table and records in row order; palette
# block last): a save against the original gives them back byte for byte.
CANONICAL = ["landscape.til", "gradient16.til", "gem.til", "ball.til", "paletted_7x5.til",
             "paletted_flag80.til", "rgb565_7x5.til", "sprite_rows.til",
             "sprite_transparent.til", "sprite_spl.til"]
# The others decode, after the save, to the same picture and row placements.
OTHERS = ["sprite_reversed.til", "paletted_short.til"]


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def viewer_rgb(path, extra=()):
    """What the viewer shows of a .til file: tilconv's TGA of it, read back as RGB bytes."""
    tga = fx.tilconv_tga(path, fx.new_folder("tga"), extra)
    with Image.open(tga) as im:
        return im.convert("RGB").tobytes()


def loaded(path):
    """The picture of a file, decoded (Pillow closes the file once it is loaded)."""
    im = Image.open(path)
    im.load()
    return im


def out_path(name):
    return os.path.join(fx.new_folder("written"), name)


class AgainstTheOriginal(unittest.TestCase):
    def test_canonical_files_come_back_byte_for_byte(self):
        for name in CANONICAL:
            original = fx.fixture(name)
            with self.subTest(file=name, through="Pillow"):
                target = out_path("pillow-" + name)
                with Image.open(original) as im:
                    im.save(target, template=original)
                self.assertEqual(read_bytes(target), read_bytes(original))
            with self.subTest(file=name, through="module"):
                target = out_path("module-" + name)
                quorvex_til.save(quorvex_til.open(original), target, template=original)
                self.assertEqual(read_bytes(target), read_bytes(original))
            with self.subTest(file=name, through="bytes"):
                data = quorvex_til.encode(loaded(original),
                                          template=read_bytes(original),
                                          palette=self.palette_of(original))
                self.assertEqual(data, read_bytes(original))

    @staticmethod
    def palette_of(path):
        """A sprite-spl original given as bytes has no folder: its palette goes with it."""
        header = quorvex_til.read_header(path)
        if header.kind != "sprite-spl":
            return None
        return os.path.join(os.path.dirname(path), header.palette_name)

    def test_other_layouts_come_back_as_the_same_picture(self):
        for name in OTHERS:
            original = fx.fixture(name)
            for align in fx.ALIGNMENTS:
                with self.subTest(file=name, align=align):
                    target = out_path(f"{align}-{name}")
                    quorvex_til.save(quorvex_til.open(original, align=align), target,
                                     template=original, align=align)
                    for shown in fx.ALIGNMENTS:
                        before = quorvex_til.open(original, align=shown)
                        after = quorvex_til.open(target, align=shown)
                        self.assertEqual((after.pixels, after.palette, after.rows),
                                         (before.pixels, before.palette, before.rows))

    def test_an_edit_comes_back_in_the_viewer(self):
        # (file, a cell the picture covers, the new value: an index for "P", a colour for RGB)
        cases = [
            ("landscape.til", (319, 0), 200),
            ("paletted_7x5.til", (6, 4), 9),             # a duplicate colour: its index stays
            ("gem.til", (64, 56), 3),
            ("sprite_rows.til", (3, 5), 250),
            ("sprite_spl.til", (0, 0), 77),
            ("gradient16.til", (255, 191), (8 * 3 + 7, 4 * 60 + 3, 8 * 17 + 7)),
            ("rgb565_7x5.til", (0, 0), (255, 3, 7)),
        ]
        for name, (x, y), value in cases:
            with self.subTest(file=name):
                original = fx.fixture(name)
                im = loaded(original)
                old = im.getpixel((x, y))
                self.assertNotEqual(old, value)
                im.putpixel((x, y), value)
                target = os.path.join(os.path.dirname(original), "edited-" + name)
                try:
                    im.save(target, template=original)
                    shown = viewer_rgb(target)
                finally:
                    if os.path.exists(target):
                        os.unlink(target)
                expected = im.convert("RGB").tobytes()
                self.assertEqual(shown, expected)
                before = viewer_rgb(original)
                changed = [i // 3 for i in range(0, len(shown), 3) if shown[i:i + 3] != before[i:i + 3]]
                self.assertEqual(changed, [y * im.width + x])

    def test_an_rgb_edit_keeps_the_templates_indices(self):
        # Saved as RGB, a duplicate colour takes the index the original has in that cell.
        original = fx.fixture("paletted_7x5.til")
        im = loaded(original).convert("RGB")
        palette = loaded(original).getpalette()
        im.putpixel((3, 3), tuple(palette[3 * 42:3 * 42 + 3]))
        data = quorvex_til.encode(im, template=original)
        til = quorvex_til.open(data)
        before = quorvex_til.open(original)
        self.assertEqual((til.pixel(0, 0), til.pixel(1, 0)), (5, 9))
        self.assertEqual(til.pixel(3, 3), 42)
        self.assertEqual([i for i in range(35) if til.pixels[i] != before.pixels[i]], [3 * 7 + 3])


class NewPictures(unittest.TestCase):
    def test_each_kind(self):
        palette_file = fx.fixture("42.spl")
        palette = list(read_bytes(palette_file)[8:])
        rgb_palette = [c for i in range(256) for c in palette[4 * i:4 * i + 3]]
        indexed = Image.new("P", (5, 3))
        indexed.putpalette(rgb_palette)
        indexed.putdata([0, 1, 2, 3, 0, 4, 5, 6, 7, 8, 0, 0, 9, 0, 0])
        indexed.info["transparency"] = 0
        for kind, extra in (("paletted", {}), ("sprite", {}),
                            ("sprite-spl", {"palette_number": 41, "palette": palette_file})):
            with self.subTest(kind=kind):
                target = os.path.join(fx.fixture_folder(), f"new-{kind}.til")
                picture = indexed.copy()
                if kind == "paletted":
                    del picture.info["transparency"]
                try:
                    picture.save(target, kind=kind, **extra)
                    til = quorvex_til.open(target)
                finally:
                    os.unlink(target)
                self.assertEqual(til.kind, kind)
                self.assertEqual(til.pixels, indexed.tobytes())
                self.assertEqual(til.palette, bytes(rgb_palette))
                if kind != "paletted":
                    self.assertEqual(til.coverage, bytes(int(i != 0) for i in indexed.tobytes()))
                if kind == "sprite-spl":
                    self.assertEqual((til.palette_number, os.path.basename(til.palette_file)),
                                     (41, "42.spl"))

    def test_rgb565_keeps_the_top_bits(self):
        im = Image.new("RGB", (3, 2))
        colours = [(7, 3, 7), (255, 255, 255), (0, 0, 0), (8, 4, 8), (132, 66, 33), (15, 7, 15)]
        im.putdata(colours)
        til = quorvex_til.open(quorvex_til.encode(im))
        self.assertEqual(til.kind, "rgb565")
        self.assertEqual([til.colour(i % 3, i // 3) for i in range(6)],
                         [((r >> 3) * 8 + 7, (g >> 2) * 4 + 3, (b >> 3) * 8 + 7)
                          for r, g, b in colours])


class Refusals(unittest.TestCase):
    def test_off_palette_colour(self):
        original = fx.fixture("paletted_7x5.til")
        im = loaded(original).convert("RGB")
        im.putpixel((2, 1), (1, 2, 3))
        target = out_path("off-palette.til")
        with self.assertRaisesRegex(quorvex_til.EncodeError,
                                    r"1 colour in 1 pixel is not in the palette: .*\(2, 1\).*"
                                    r"nearest=True maps") as caught:
            im.save(target, template=original)
        self.assertIsInstance(caught.exception, ValueError)
        self.assertFalse(os.path.exists(target), "a failed save leaves no file")
        # Over an older file, the module's save keeps it.
        with open(target, "wb") as f:
            f.write(b"older")
        with self.assertRaises(quorvex_til.EncodeError):
            quorvex_til.save(im, target, template=original)
        self.assertEqual(read_bytes(target), b"older")
        self.assertEqual(os.listdir(os.path.dirname(target)).count("off-palette.til"), 1)
        # The nearest entry is taken when asked for.
        til = quorvex_til.open(quorvex_til.encode(im, template=original, nearest=True))
        self.assertEqual(til.size, (7, 5))

    def test_refusals(self):
        sprite = fx.fixture("sprite_rows.til")
        cases = [
            ("another size", lambda: loaded(sprite).crop((0, 0, 8, 8)).save(
                out_path("small.til"), template=sprite),
             quorvex_til.EncodeError, r"8 x 8 but its template is 9 x 8"),
            ("partial alpha", lambda: quorvex_til.encode(
                Image.new("RGBA", (2, 2), (1, 2, 3, 128)), kind="rgb565"),
             quorvex_til.EncodeError, r"partly transparent .*alpha_threshold=N says"),
            ("kind and template", lambda: quorvex_til.encode(loaded(sprite), kind="sprite",
                                                             template=sprite),
             ValueError, "a template gives the kind"),
            ("unknown kind", lambda: quorvex_til.encode(loaded(sprite), kind="jpeg"),
             ValueError, "unknown kind 'jpeg'"),
            ("no palette", lambda: quorvex_til.encode(Image.new("RGB", (2, 2)), kind="sprite"),
             ValueError, "needs a palette"),
            ("missing template", lambda: quorvex_til.encode(loaded(sprite),
                                                            template=out_path("none.til")),
             FileNotFoundError, "none.til"),
            ("template without a picture", lambda: quorvex_til.encode(
                loaded(sprite), template=b"\x02\x00" + bytes(30)),
             quorvex_til.TilError, "unsupported type 2"),
        ]
        for what, call, error, words in cases:
            with self.subTest(what):
                with self.assertRaisesRegex(error, words):
                    call()

    def test_placement_checked_against_the_template(self):
        """A sprite shown in another alignment than `align` says, or upside down, is refused with
        how to encode it (tilconv's refusal, in a script's words), as it would come back skewed or
        flipped; in its own alignment it comes back byte for byte."""
        gem = fx.fixture("gem.til")
        left = lambda: loaded(fx.tilconv_png("gem.til", align="left"))
        upright = lambda: loaded(fx.tilconv_png("gem.til"))
        flipped = lambda: upright().transpose(Image.Transpose.FLIP_TOP_BOTTOM)
        cases = [
            ("left, encoded as offset", left, {},
             r"matches its original only with align='left'; import with align='left'"),
            ("left, encoded as left", left, {"align": "left"}, None),
            ("offset, encoded as right", upright, {"align": "right"},
             r"only with align='offset'; import with align='offset'"),
            ("upside down", flipped, {}, r"only upside down; turn it over"),
            ("offset, as it is", upright, {}, None),
        ]
        for what, picture, options, words in cases:
            with self.subTest(what):
                if words is None:
                    self.assertEqual(quorvex_til.encode(picture(), template=gem, **options),
                                     read_bytes(gem))
                    continue
                with self.assertRaisesRegex(quorvex_til.EncodeError, words):
                    quorvex_til.encode(picture(), template=gem, **options)

    def test_numbers_outside_tilconvs_ranges(self):
        """The ranges of tilconv's --alpha-threshold and --palette-number, in its words; nothing
        is written."""
        palette_file = fx.fixture("42.spl")
        rgba = Image.new("RGBA", (2, 2), (1, 2, 3, 128))
        cases = [
            ({"kind": "sprite", "palette": palette_file, "alpha_threshold": 256},
             "the alpha threshold must be a whole number from 1 to 255, not '256'"),
            ({"kind": "sprite", "palette": palette_file, "alpha_threshold": 0},
             "the alpha threshold must be a whole number from 1 to 255, not '0'"),
            ({"kind": "sprite-spl", "palette": palette_file, "palette_number": -1},
             "the palette number must be a whole number from 0 to 2147483646, not '-1'"),
            ({"kind": "sprite-spl", "palette": palette_file, "palette_number": 2147483647},
             "the palette number must be a whole number from 0 to 2147483646, not '2147483647'"),
        ]
        for options, words in cases:
            with self.subTest(**options):
                with self.assertRaises(ValueError) as raised:
                    quorvex_til.encode(rgba, **options)
                self.assertEqual(str(raised.exception), words)
                target = out_path("range.til")
                with self.assertRaises(ValueError):
                    quorvex_til.save(rgba, target, **options)
                self.assertFalse(os.path.exists(target))

    def test_missing_palette_file_of_the_template(self):
        original = fx.fixture("sprite_spl.til")
        im = loaded(original)
        folder = fx.new_folder("lonely")
        lonely = os.path.join(folder, "sprite_spl.til")
        with open(lonely, "wb") as f:
            f.write(read_bytes(original))
        with self.assertRaisesRegex(quorvex_til.PaletteNotFoundError, "42.spl"):
            quorvex_til.encode(im, template=lonely)

    def test_a_file_that_cannot_be_written_raises_and_an_old_one_keeps_its_permissions(self):
        til = quorvex_til.open(fx.fixture("sprite_rows.til"))
        missing = os.path.join(fx.new_folder("saves"), "no-such-folder", "x.til")
        with self.assertRaises(FileNotFoundError):
            quorvex_til.save(til, missing)
        self.assertFalse(os.path.exists(os.path.dirname(missing)))
        older = out_path("private.til")
        with open(older, "wb") as f:
            f.write(b"older")
        os.chmod(older, 0o600)
        quorvex_til.save(til, older)
        self.assertEqual(os.stat(older).st_mode & 0o777, 0o600)
        self.assertEqual(quorvex_til.open(older).pixels, til.pixels)


class PillowSaveKeepsFiles(unittest.TestCase):
    """Pillow's own Image.save over existing .til files: the picture's original, another .til
    file, a new name; succeeding or failing. A failed save leaves every file as it was, a good
    one leaves the edit, and nothing is ever left empty or half written."""

    def folder_with(self, *names):
        folder = fx.new_folder("in-place")
        for name in names:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(read_bytes(fx.fixture(name)))
        return folder

    def test_table(self):
        # (original, where the save goes, whether the edit fits the palette, loaded before)
        cases = []
        for original in ("paletted_7x5.til", "sprite_rows.til"):
            for target in ("itself", "another", "new", "path object", "by format"):
                for fits in (True, False):
                    cases.append((original, target, fits, fits))
        for original, target, fits, load_first in cases:
            with self.subTest(original=original, target=target, fits=fits):
                other = "sprite_rows.til" if original != "sprite_rows.til" else "paletted_7x5.til"
                folder = self.folder_with(original, other)
                source = os.path.join(folder, original)
                destination = {
                    "itself": source,
                    "another": os.path.join(folder, other),
                    "new": os.path.join(folder, "new.til"),
                    "path object": pathlib.Path(source),
                    "by format": os.path.join(folder, other),
                }[target]
                before = {name: read_bytes(os.path.join(folder, name))
                          for name in os.listdir(folder)}
                im = Image.open(source)
                if load_first:
                    im.load()
                edited = im.copy() if fits else im.convert("RGB")
                if fits:
                    edited.putpixel((1, 1), edited.getpixel((0, 0)))
                else:
                    edited.putpixel((1, 1), (1, 2, 3))
                extra = {"format": "QUORVEX_TIL"} if target == "by format" else {}
                if fits:
                    edited.save(destination, template=source, **extra)
                else:
                    with self.assertRaisesRegex(quorvex_til.EncodeError, "not in the palette"):
                        edited.save(destination, template=source, **extra)
                im.close()
                after = {name: read_bytes(os.path.join(folder, name))
                         for name in os.listdir(folder)}
                written = os.path.basename(os.fspath(destination))
                for name, data in after.items():
                    self.assertTrue(data, f"{name} is empty")
                    if name != written or not fits:
                        self.assertEqual(data, before.get(name), f"{name} changed")
                if fits:
                    saved = quorvex_til.open(os.fspath(destination))
                    self.assertEqual(saved.pixel(1, 1), saved.pixel(0, 0))
                    self.assertEqual(sorted(after), sorted(set(before) | {written}))
                else:
                    self.assertEqual(sorted(after), sorted(before), "no file left behind")

    def test_a_failed_write_keeps_the_old_file(self):
        folder = self.folder_with("paletted_7x5.til")
        source = os.path.join(folder, "paletted_7x5.til")
        im = loaded(source)
        with self.assertRaises(FileNotFoundError):
            im.save(os.path.join(folder, "no-such-folder", "x.til"), template=source)
        self.assertEqual(read_bytes(source), read_bytes(fx.fixture("paletted_7x5.til")))

    def test_other_formats_save_as_pillow_saves_them(self):
        folder = fx.new_folder("other-formats")
        im = loaded(fx.fixture("paletted_7x5.til"))
        im.save(os.path.join(folder, "p.png"))
        with Image.open(os.path.join(folder, "p.png")) as png:
            self.assertEqual(png.format, "PNG")
            self.assertEqual(png.tobytes(), im.tobytes())

    def test_a_file_object_that_is_its_own_template_is_refused(self):
        folder = self.folder_with("paletted_7x5.til")
        source = os.path.join(folder, "paletted_7x5.til")
        im = loaded(source)
        with open(source, "r+b") as f:
            with self.assertRaisesRegex(ValueError, "is the file being written"):
                im.save(f, format="QUORVEX_TIL", template=source)
        self.assertEqual(read_bytes(source), read_bytes(fx.fixture("paletted_7x5.til")))


class Readme(unittest.TestCase):
    def test_the_five_line_script_runs(self):
        with open(os.path.join(fx.SOURCE_DIR, "README.md")) as f:
            text = f.read()
        start = text.index("```python\n", text.index("## Python")) + len("```python\n")
        script = text[start:text.index("```", start)]
        self.assertEqual(len(script.strip().splitlines()), 5, script)
        folder = fx.new_folder("readme")
        for name in ("ball.til", "7.spl"):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(read_bytes(fx.fixture(name)))
        cwd = os.getcwd()
        os.chdir(folder)
        try:
            exec(compile(script, "README.md", "exec"), {})
        finally:
            os.chdir(cwd)
        self.assertTrue(os.path.isfile(os.path.join(folder, "ball-red.png")))
        self.assertTrue(os.path.isfile(os.path.join(folder, "ball-red.til")))


if __name__ == "__main__":
    unittest.main()
