#!/usr/bin/env python3
"""The Qt image-format plugin of .til pictures, through QImageReader in a Qt program.

    qt_plugin_test.py QT_READ PLUGIN_DIR TILCONV TILGEN SAMPLES_DIR

QT_READ is the small reader program (tests/plugins/qt_read.cpp) built for one Qt major version,
PLUGIN_DIR the build's folder of that version's plugins (QT_PLUGIN_PATH). Reads the samples and
the generated files of every kind and compares pixels and alpha with tilconv's transparent PNG of
each file; checks the size and format the reader answers from the header, the image formats
(indexed with the palette, RGB32 for 16 bits), the signature test on the content, a sprite whose
palette lies in a palette file (found beside a file, named in the error of a stream), and a huge
header refused. Runs on the tests' harness (tests/support/harness.py).
"""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from plugin_support import (compare, harness, has_transparency, make_corpus,  # noqa: E402
                            reference, run, write_huge_headers)

# QImage::Format values.
FORMAT_RGB32, FORMAT_ARGB32, FORMAT_INDEXED8 = 4, 5, 3


def read(qt_read, env, out, paths, stream=False):
    """{path: fields} of the reader's lines, and its standard error."""
    args = [qt_read] + (["--stream"] if stream else []) + [out] + paths
    result = run(args, env=env)
    lines = {}
    for line in result.stdout.splitlines():
        fields = line.split("\t")
        lines[fields[0]] = fields[1:]
    return lines, result.stderr, result.returncode


def kind(path):
    with open(path, "rb") as f:
        head = f.read(26)
    type_ = int.from_bytes(head[0:2], "little")
    if type_ == 1:
        return "paletted" if head[16] != 0 else "direct16"
    return "sprite" if int.from_bytes(head[20:22], "little") == 1 else "sprite-palette-file"


class QtPlugin(unittest.TestCase):

    def test_plugin(self):
        a = harness.args
        qt_read, tilconv, tilgen, samples = a.qt_read, a.tilconv, a.tilgen, a.samples
        env = dict(os.environ, QT_PLUGIN_PATH=os.path.abspath(a.plugin_dir),
                   QT_QPA_PLATFORM="offscreen")
        listed = run([qt_read, "--formats"], env=env).stdout.splitlines()
        with self.subTest("QImageReader lists the format til and the MIME type "
                          "image/x-quorvex-til"):
            self.assertIn("format til", listed)
            self.assertIn("mime image/x-quorvex-til", listed)
        with tempfile.TemporaryDirectory(prefix="qt-plugin-test-") as work:
            corpus = make_corpus(work, tilgen, samples, tilconv)
            out = os.path.join(work, "out")
            os.makedirs(out)
            lines, errors, status = read(qt_read, env, out, [t for t, _ in corpus])
            with self.subTest("the reader runs"):
                self.assertTrue(status == 0, errors)
            for til, png in corpus:
                name = os.path.basename(til)
                fields = lines.get(til)
                if fields is None or fields[3] != "ok":
                    with self.subTest(f"{name}: QImageReader reads it"):
                        self.fail(fields)
                    continue
                claimed, size, answered, _, got_format, got_size = fields
                width, height, _ = reference(png)
                # The cut fixtures end before their pixel data does: opened by name, not claimed by
                # content.
                whole = "_cut" not in name
                with self.subTest(f"{name}: the signature test claims it by content exactly "
                                  f"when it is whole"):
                    self.assertEqual(claimed, f"canRead {int(whole)}")
                with self.subTest(f"{name}: the size comes from the header"):
                    self.assertEqual(size, f"size {width}x{height}")
                    self.assertEqual(got_size, f"{width}x{height}")
                k = kind(til)
                expected = FORMAT_RGB32 if k == "direct16" else FORMAT_INDEXED8
                with self.subTest(f"{name}: the format answered before reading is the kind's"):
                    self.assertTrue(answered == f"format {expected}", answered)
                if name.startswith("sprite_every_index"):
                    # No palette entry is free for the uncovered cells.
                    expected = FORMAT_ARGB32
                with self.subTest(f"{name}: read as the kind's image format"):
                    self.assertTrue(got_format == str(expected), got_format)
                with open(os.path.join(out, name + ".rgba"), "rb") as f:
                    rgba = f.read()
                difference = compare(width, height, rgba, png)
                with self.subTest(f"{name}: shows tilconv's pixels and alpha"):
                    self.assertTrue(difference is None, difference)
                if has_transparency(png) and k != "direct16":
                    with self.subTest(f"{name}: its uncovered cells are transparent"):
                        self.assertTrue(any(a != 255 for a in rgba[3::4]))

            # Streams: the pictures read as from a file; a sprite whose palette lies in a palette
            # file fails and the reason names the file.
            stream_out = os.path.join(work, "stream")
            os.makedirs(stream_out)
            lines, errors, _ = read(qt_read, env, stream_out, [t for t, _ in corpus], stream=True)
            for til, png in corpus:
                name = os.path.basename(til)
                fields = lines.get(til, ["", "", "", "missing"])
                if kind(til) == "sprite-palette-file":
                    with open(til, "rb") as f:
                        number = int.from_bytes(f.read(26)[22:26], "little", signed=True) + 1
                    with self.subTest(f"{name}: as a stream it fails, naming {number}.spl"):
                        self.assertTrue(fields[3] == "error" and f"{number}.spl" in errors and
                                        "tilviewer and tilconv show it" in errors, errors)
                    continue
                ok = fields[3] == "ok"
                difference = "not read"
                if ok:
                    width, height, _ = reference(png)
                    with open(os.path.join(stream_out, name + ".rgba"), "rb") as f:
                        difference = compare(width, height, f.read(), png)
                with self.subTest(f"{name}: as a stream shows tilconv's pixels"):
                    self.assertTrue(difference is None, difference)

            # Under a limit of address space, as a host program run with `ulimit -v` has: a
            # stream reads as it does without one, for the memory it holds rather than the cap.
            limit = 200 << 20
            limited = subprocess.run(
                [qt_read, "--stream", stream_out] + [t for t, _ in corpus], env=env,
                capture_output=True, text=True, timeout=120,
                preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))
            with self.subTest(f"streams read under a {limit >> 20} MiB address-space limit "
                              f"as without it"):
                self.assertEqual(limited.returncode, 0, limited.stderr[-2000:])
                self.assertEqual(limited.stdout.splitlines(),
                                 ["\t".join([t] + lines.get(t, [])) for t, _ in corpus])

            # Huge headers: refused, with the reason.
            huge = write_huge_headers(work)
            for stream in (False, True):
                lines, errors, _ = read(qt_read, env, out, huge, stream=stream)
                for path in huge:
                    fields = lines.get(path, ["", "", "", "missing"])
                    way = "stream" if stream else "file"
                    with self.subTest(f"{os.path.basename(path)} ({way}) is refused"):
                        self.assertTrue(fields[3] == "error" and "pixels" in errors and
                                        fields[1] == "size 65535x65535", fields + [errors])


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="The Qt plugin through QImageReader.")
    for name in ("qt_read", "plugin_dir", "tilconv", "tilgen", "samples"):
        parser.add_argument(name)
    harness.main(parser)
