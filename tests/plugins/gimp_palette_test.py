#!/usr/bin/env python3
"""tilconv's GIMP palettes, loaded by GIMP itself.

    gimp_palette_test.py GIMP_CONSOLE TILCONV

One headless gimp-console run (a fresh profile folder whose gimprc's palette-path is a folder of
.gpl files tilconv wrote from a palette file and from a .til file's own palette) reads every entry
of each palette through the PDB and writes a report; the report must hold the 256 colours in index
order, each entry named by its index.
"""

import argparse
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import harness  # noqa: E402

GIMP_SECONDS = 300


def colours():
    return [(i, 255 - i, (i * 7 + 3) & 0xFF) for i in range(256)]


def spl_bytes():
    return bytes(8) + b"".join(bytes((r, g, b, 0)) for r, g, b in colours())


def til_bytes():
    """A 2 x 1 type-1 picture with its palette block inside (after the pixels)."""
    header = bytearray(26)
    header[0] = 1  # type 1
    header[2] = 1  # height
    header[4] = 2  # width
    header[16] = 1  # the palette lies inside
    pixels = bytes((1, 2))
    offset = len(header) + len(pixels)
    header[22:26] = offset.to_bytes(4, "little")
    return bytes(header) + pixels + spl_bytes()


SCRIPT = """
(define report (open-output-file {report}))
(define (say . items) (for-each (lambda (i) (display i report)) items) (newline report))
(gimp-palettes-refresh)
(define (dump name)
  (let ((count (car (gimp-palette-get-info name))))
    (say "count\\t" name "\\t" count)
    (let loop ((i 0))
      (if (< i count)
          (let ((c (car (gimp-palette-entry-get-color name i)))
                (n (car (gimp-palette-entry-get-name name i))))
            (say "entry\\t" name "\\t" i "\\t" (car c) "\\t" (cadr c) "\\t" (caddr c) "\\t" n)
            (loop (+ i 1)))))))
{dumps}
(say "done")
(close-output-port report)
"""


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class GimpLoadsTheGpl(unittest.TestCase):
    def test_gimp_reads_every_entry(self):
        gimp, tilconv = harness.args.gimp_console, harness.args.tilconv
        work = harness.work_folder("gimp-palette")
        palettes = os.path.join(work, "palettes")
        os.makedirs(palettes)
        sources = {"game": ("game.spl", spl_bytes()), "knight": ("knight.til", til_bytes())}
        for name, (file_name, data) in sources.items():
            path = os.path.join(work, file_name)
            with open(path, "wb") as f:
                f.write(data)
            harness.run([tilconv, "-q", "-f", "gpl", path, "-o", palettes], check=True)
        gimprc = os.path.join(work, "gimprc")
        with open(gimprc, "w") as f:
            f.write(f'(palette-path "{palettes}")\n')
        report = os.path.join(work, "report.txt")
        script = os.path.join(work, "palettes.scm")
        with open(script, "w") as f:
            f.write(SCRIPT.format(report=quoted(report),
                                  dumps="\n".join(f"(dump {quoted(n)})" for n in sources)))
        env = dict(os.environ, GIMP2_DIRECTORY=os.path.join(work, "profile"),
                   HOME=os.path.join(work, "home"))
        env.pop("DISPLAY", None)
        try:
            result = subprocess.run(
                [gimp, "-i", "-d", "-f", f"--gimprc={gimprc}", "-b",
                 f"(load {quoted(script)})", "-b", "(gimp-quit 0)"],
                env=env, capture_output=True, text=True, timeout=GIMP_SECONDS)
            output = result.stdout + result.stderr
        except subprocess.TimeoutExpired as e:
            output = f"GIMP did not end within {GIMP_SECONDS} s: {e.stdout}{e.stderr}"
        lines = []
        if os.path.exists(report):
            with open(report, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        self.assertIn("done", lines, output)
        for name in sources:
            with self.subTest(name):
                self.assertIn(f"count\t{name}\t256", lines)
                entries = [line.split("\t")[2:] for line in lines
                           if line.startswith(f"entry\t{name}\t")]
                self.assertEqual(entries, [[str(i), str(r), str(g), str(b), str(i)]
                                           for i, (r, g, b) in enumerate(colours())])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("gimp_console")
    parser.add_argument("tilconv")
    harness.main(parser)
