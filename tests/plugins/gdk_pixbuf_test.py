#!/usr/bin/python3
"""The GdkPixbuf loader of .til pictures, through GdkPixbuf's own API and programs.

    gdk_pixbuf_test.py LOADER.so QUERY_LOADERS TILCONV TILGEN SAMPLES_DIR MIME_XML

Makes a loader cache for the test (gdk-pixbuf-query-loaders over the system's loaders and this
one, GDK_PIXBUF_MODULE_FILE) and a MIME database that knows *.til (XDG_DATA_DIRS), then reads the
samples and the generated files of every kind with GdkPixbuf.Pixbuf.new_from_file and with a
GdkPixbuf.PixbufLoader fed five bytes at a time, and compares pixels and alpha with tilconv's
transparent PNG of each file. A sprite whose palette lies in a palette file is read from its
file (the palette file beside it is found) and fails as a stream, naming the palette file.
Also: the header alone (get_file_info), a huge header refused as soon as it arrives, files the
loader must not take, and gdk-pixbuf-thumbnailer making a thumbnail through the loader.

Runs with the system's Python 3, which has python3-gi, on the tests' harness
(tests/support/harness.py).
"""

import argparse
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from plugin_support import (compare, gdk_pixbuf_environment, harness,  # noqa: E402
                            has_transparency, huge_header, make_corpus, reference, rgb_to_rgba,
                            run, write_huge_headers)

CHUNK = 5


class GdkPixbufLoader(unittest.TestCase):

    def setup_environment(self, work, loader, query_loaders, mime_xml):
        """GDK_PIXBUF_MODULE_FILE and XDG data folders for this process and the programs it
        starts."""
        variables, result = gdk_pixbuf_environment(work, loader, query_loaders, mime_xml)
        with self.subTest("gdk-pixbuf-query-loaders takes the loader"):
            self.assertTrue(result.returncode == 0 and '"til"' in result.stdout and
                  "image/x-quorvex-til" in result.stdout, result.stderr)
        os.environ.update(variables)

    def check_pictures(self, GdkPixbuf, Gio, corpus):
        for til, png in corpus:
            name = os.path.basename(til)
            with open(til, "rb") as f:
                other = typed_by_content(Gio, f.read(4096))
            # A picture of height 3, 10 or 11 starts like a TGA file; the MIME database must know it
            # for a .til picture by those bytes, or new_from_file hands it to the TGA loader.
            with self.subTest(f"{name}: typed by its first bytes as a .til picture or not at all"):
                self.assertTrue(other in (None, "image/x-quorvex-til"), other)
            self.check_from_file(GdkPixbuf, til, png, has_transparency(png))
            self.check_increments(GdkPixbuf, til, png)

    def check_tga_typing(self, Gio, tilconv, work):
        """The .til rule of the MIME database claims no TGA file, not even one whose first bytes are
        those of a .til picture."""
        def tga_header(id_length, image_type, depth):
            return bytes([id_length, 0, image_type]) + bytes(9) + bytes([4, 0, 2, 0, depth, 0])
        written = os.path.join(work, "tga")
        run([tilconv, "-q", "-o", written, os.path.join(work, "files", "sprite_no_zero_7x3.til")])
        with open(os.path.join(written, "sprite_no_zero_7x3.tga"), "rb") as f:
            converted = f.read()
        cases = {
            "tilconv's TGA output": converted,
            "a grey TGA file with a 3-byte id": tga_header(3, 3, 8) + b"id!" + bytes(8),
            "a run-length TGA file with a 1-byte id": tga_header(1, 10, 24) + b"i" + bytes(12),
            "a run-length grey TGA file with a 3-byte id": tga_header(3, 11, 8) + b"id!" + bytes(8),
        }
        for what, data in cases.items():
            typed = typed_by_content(Gio, data)
            with self.subTest(f"{what} stays a TGA file by its content"):
                self.assertTrue(typed == "image/x-tga", typed)

    def check_from_file(self, GdkPixbuf, til, png, transparent):
        name = os.path.basename(til)
        try:
            pixbuf = GdkPixbuf.Pixbuf.new_from_file(til)
        except Exception as e:
            with self.subTest(f"{name}: new_from_file"):
                self.fail(e)
            return
        with self.subTest(f"{name}: new_from_file has alpha exactly when cells are uncovered"):
            self.assertTrue(pixbuf.get_has_alpha() == transparent, pixbuf.get_has_alpha())
        width, height, rgba = pixbuf_rgba(pixbuf)
        difference = compare(width, height, rgba, png)
        with self.subTest(f"{name}: new_from_file shows tilconv's pixels and alpha"):
            self.assertTrue(difference is None, difference)
        info = GdkPixbuf.Pixbuf.get_file_info(til)
        w, h, _ = reference(png)
        with self.subTest(f"{name}: get_file_info gives the format and the size"):
            self.assertIsNotNone(info[0], info)
            self.assertEqual(info[0].get_name(), "til")
            self.assertEqual((info[1], info[2]), (w, h))

    def check_increments(self, GdkPixbuf, til, png):
        name = os.path.basename(til)
        with open(til, "rb") as f:
            data = f.read()
        got = feed(GdkPixbuf, data)
        needs_palette_file = data[0] == 3 and int.from_bytes(data[20:22], "little") != 1
        if needs_palette_file:
            number = int.from_bytes(data[22:26], "little", signed=True) + 1
            with self.subTest(f"{name}: as a stream it fails, naming {number}.spl"):
                self.assertTrue(isinstance(got, str) and f"{number}.spl" in got and
                                "reads the picture without its folder" in got and
                                "tilviewer and tilconv show it" in got, got)
            return
        if isinstance(got, str):
            with self.subTest(f"{name}: a loader fed {CHUNK} bytes at a time"):
                self.fail(got)
            return
        width, height, rgba = pixbuf_rgba(got)
        difference = compare(width, height, rgba, png)
        with self.subTest(f"{name}: a loader fed {CHUNK} bytes at a time shows tilconv's pixels"):
            self.assertTrue(difference is None, difference)

    def check_refusals(self, GdkPixbuf, work):
        for kind, path in zip((1, 8, 3), write_huge_headers(work)):
            try:
                GdkPixbuf.Pixbuf.new_from_file(path)
                with self.subTest(f"a 30-byte file announcing 65535 x 65535 ({kind}) is refused"):
                    self.fail("it was read")
            except Exception as e:
                with self.subTest(f"a 30-byte file announcing 65535 x 65535 ({kind}) is refused"):
                    self.assertTrue("pixels" in str(e), e)
            # The incremental loader refuses it with the bytes that announce it, before the end.
            loader = GdkPixbuf.PixbufLoader.new_with_mime_type("image/x-quorvex-til")
            try:
                loader.write(huge_header(kind))
                refused = False
            except Exception as e:
                refused = "pixels" in str(e)
            try:
                loader.close()
            except Exception:
                pass
            with self.subTest(f"the loader refuses the huge header ({kind}) as it arrives"):
                self.assertTrue(refused)

        # Not .til pictures, named .til: each one fails with an error, nothing more.
        others = {
            "empty.til": b"",
            "short.til": b"\x01\x00\x05",
            "type2.til": b"\x02\x00\x03\x00\x03\x00" + bytes(20),
            "png.til": b"\x89PNG\r\n\x1a\n" + bytes(40),
            "zero_size.til": b"\x01\x00\x00\x00\x07\x00" + bytes(40),
        }
        for name, data in others.items():
            path = os.path.join(work, name)
            with open(path, "wb") as f:
                f.write(data)
            with self.subTest(f"{name} is not read as a picture"):
                with self.assertRaises(Exception, msg="it was read"):
                    GdkPixbuf.Pixbuf.new_from_file(path)

    def check_thumbnailer(self, corpus, work):
        """gdk-pixbuf-thumbnailer, the desktop's generic thumbnailer, through the loader."""
        thumbnailer = "/usr/bin/gdk-pixbuf-thumbnailer"
        for til, png in corpus:
            name = os.path.basename(til)
            if name not in ("landscape.til", "gem.til", "direct16_7x5.til"):
                continue
            out = os.path.join(work, name + ".thumb.png")
            result = run([thumbnailer, "-s", "64", til, out], timeout=60)
            if result.returncode != 0 or not os.path.isfile(out):
                with self.subTest(f"gdk-pixbuf-thumbnailer makes a thumbnail of {name}"):
                    self.fail(result.stderr)
                continue
            ref_w, ref_h, ref = reference(png)
            from PIL import Image
            with Image.open(out) as thumb:
                size = thumb.size
                thumb_rgba = thumb.convert("RGBA")
                opaque = [p for p in thumb_rgba.getdata() if p[3] == 255]
            # The thumbnailer scales small pictures up as well as large ones down.
            scale = 64 / max(ref_w, ref_h)
            expected = (max(1, round(ref_w * scale)), max(1, round(ref_h * scale)))
            # The thumbnail's mean colour over its opaque pixels is the picture's, within rounding.
            ref_opaque = [ref[i:i + 3] for i in range(0, len(ref), 4) if ref[i + 3] == 255]

            def mean(pixels, c):
                return sum(p[c] for p in pixels) / max(1, len(pixels))
            close = all(abs(mean(opaque, c) - mean(ref_opaque, c)) < 12 for c in range(3))
            with self.subTest(f"gdk-pixbuf-thumbnailer makes a thumbnail of {name} with its "
                              f"colours"):
                self.assertTrue(abs(size[0] - expected[0]) <= 1 and
                                abs(size[1] - expected[1]) <= 1 and close,
                                f"size {size} for {expected}, mean colours "
                                f"{[round(mean(opaque, c)) for c in range(3)]} for "
                                f"{[round(mean(ref_opaque, c)) for c in range(3)]}")

    def test_loader(self):
        a = harness.args
        loader, query_loaders, tilconv = a.loader, a.query_loaders, a.tilconv
        tilgen, samples, mime_xml = a.tilgen, a.samples, a.mime_xml
        with tempfile.TemporaryDirectory(prefix="gdk-pixbuf-test-") as work:
            self.setup_environment(work, loader, query_loaders, mime_xml)
            import gi
            gi.require_version("GdkPixbuf", "2.0")
            gi.require_version("Gio", "2.0")
            from gi.repository import GdkPixbuf, Gio
            corpus = make_corpus(work, tilgen, samples, tilconv)
            self.check_pictures(GdkPixbuf, Gio, corpus)
            self.check_tga_typing(Gio, tilconv, work)
            self.check_refusals(GdkPixbuf, work)
            self.check_thumbnailer(corpus, work)


def pixbuf_rgba(pixbuf):
    width, height = pixbuf.get_width(), pixbuf.get_height()
    channels, stride = pixbuf.get_n_channels(), pixbuf.get_rowstride()
    data = pixbuf.read_pixel_bytes().get_data()
    rows = [data[y * stride:y * stride + width * channels] for y in range(height)]
    flat = b"".join(rows)
    return width, height, flat if channels == 4 else rgb_to_rgba(flat)


def feed(GdkPixbuf, data, chunk=CHUNK):
    """A loader made for the MIME type, fed `chunk` bytes at a time, as a viewer feeds it.
    Returns the pixbuf, or the error text."""
    loader = GdkPixbuf.PixbufLoader.new_with_mime_type("image/x-quorvex-til")
    try:
        for i in range(0, len(data), chunk):
            loader.write(data[i:i + chunk])
        loader.close()
    except Exception as e:  # GLib.Error
        try:
            loader.close()
        except Exception:
            pass
        return str(e)
    return loader.get_pixbuf()


def typed_by_content(Gio, head):
    """The type the MIME database gives a file's first bytes alone, or None when it is not sure.
    GdkPixbuf's new_from_file asks for it before it looks at the name."""
    content_type, uncertain = Gio.content_type_guess(None, head)
    return None if uncertain else Gio.content_type_get_mime_type(content_type)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="The GdkPixbuf loader through GdkPixbuf.")
    for name in ("loader", "query_loaders", "tilconv", "tilgen", "samples", "mime_xml"):
        parser.add_argument(name)
    harness.main(parser)
