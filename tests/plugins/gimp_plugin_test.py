#!/usr/bin/env python3
"""The GIMP file plug-in of .til pictures, driven in GIMP itself.

    gimp_plugin_test.py GIMP_CONSOLE PLUGIN_DIR TILCONV TILGEN MALFORMED_TOOL SAMPLES_DIR

GIMP_CONSOLE is gimp-console-2.10, PLUGIN_DIR the build's folder holding file-til/file-til. One
headless GIMP run (a fresh profile folder, the plug-in found through a gimprc's plug-in-path,
nothing installed) works through the whole table in Script-Fu, in two parts read from its standard
input (between them the originals of some open images are deleted or replaced), and writes a
report file for each part; GIMP's exit status says nothing, so the reports, the files it wrote and
the messages it printed are what is checked:

- every sample and generated file opens with tilconv's pixels, the file's palette as the colour
  map and its stored indices, and alpha exactly where tilconv's --transparent PNG has it;
- exported unchanged, each gives its file back byte for byte (a file cut short comes back whole,
  as tilconv's own round trip writes it);
- one pixel changed in GIMP changes that pixel only;
- a 16-bit picture converted to indexed in GIMP exports as a new paletted file that tilconv reads
  back with the colour map's colours;
- an image carries its original: saved as XCF and reopened, duplicated, its original deleted or
  replaced, it still exports as the original's bytes (saying so when the file is gone or changed);
  a sprite exported into another folder takes its palette file along (tilconv reads it there), and
  another palette file of that name is never replaced;
- what an export wrote other than GIMP shows (holes inside a sprite's rows, colours rounded to 16
  bits) and a file cut short are told in GIMP's messages, with the count and the first position;
- the errors (a colour off the palette, partial alpha, transparency in a 16-bit picture, an image
  too large, a folder that does not exist, a sprite's missing palette file) are reported in words
  for a GIMP user and leave the file they would have replaced as it was; malformed files give an
  error or a picture, never a crash.

Runs on the tests' harness (tests/support/harness.py).
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from plugin_support import harness, make_corpus, reference, run  # noqa: E402

GIMP_RGB, GIMP_INDEXED = 0, 2
GIMP_SECONDS = 1080

PRELUDE = """
(define report (open-output-file {report}))
(define last-error "")
(define (note-error . x)
  (set! last-error (if (and (pair? x) (string? (car x))) (car x) "unknown error"))
  (apply throw x))
(set! *error-hook* note-error)
(define (say . items) (for-each (lambda (i) (display i report)) items) (newline report))
(define (attempt tag thunk)
  (set! last-error "")
  (let ((r (catch 'failed (thunk))))
    (if (eq? r 'failed) (begin (say "error\t" tag "\t" last-error) #f) (begin (say "ok\t" tag) r))))
(define (til-load path) (car (file-til-load RUN-NONINTERACTIVE path path)))
(define (xcf-save img path) (gimp-xcf-save 0 img (car (gimp-image-get-active-drawable img)) path path))
(define (xcf-load path) (car (gimp-xcf-load 0 path path)))
(define (til-export img path)
  (file-til-save RUN-NONINTERACTIVE img (car (gimp-image-get-active-drawable img)) path path))
(define (drawable img) (car (gimp-image-get-active-drawable img)))
(define (dump img path)
  (let ((d (drawable img)))
    (say "mode\t" path "\t" (car (gimp-image-base-type img)) "\t" (car (gimp-drawable-has-alpha d))
         "\t" (car (gimp-drawable-width d)) "\t" (car (gimp-drawable-height d)))
    (file-raw-save RUN-NONINTERACTIVE img d path path)))
"""


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def vector(values):
    return "#(" + " ".join(str(v) for v in values) + ")"


class Script:
    def __init__(self, report):
        self.forms = [PRELUDE.format(report=quoted(report))]

    def add(self, form):
        self.forms.append(form)

    def attempt(self, tag, body):
        self.add(f"(attempt {quoted(tag)} (lambda () {body}))")

    def text(self):
        return "\n".join(self.forms + ['(say "done")', "(close-output-port report)"])


def report_done(path):
    return read_report(path)[2]


def read_report(path):
    """{tag: ("ok", "") or ("error", message)}, {raw path: (base type, alpha, w, h)}, done."""
    outcomes, modes, done = {}, {}, False
    if not os.path.exists(path):
        return outcomes, modes, done
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f.read().splitlines():
            fields = line.split("\t")
            if fields[0] in ("ok", "error"):
                outcomes[fields[1]] = (fields[0], fields[2] if len(fields) > 2 else "")
            elif fields[0] == "mode":
                modes[fields[1]] = tuple(int(v) for v in fields[2:6])
            elif fields[0] == "done":
                done = True
    return outcomes, modes, done


def stored(plain_png):
    """(mode, palette as 768 bytes or None, indices or RGB bytes) of tilconv's plain PNG."""
    with Image.open(plain_png) as image:
        if image.mode == "P":
            palette = bytes(image.getpalette()[:768]).ljust(768, b"\0")
            return "P", palette, image.tobytes()
        return "RGB", None, image.convert("RGB").tobytes()


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def run_gimp(gimp, plugin_dir, work, parts):
    """One headless GIMP run with a fresh profile through PARTS, [(script, report path, then)]: each
    script is read from GIMP's standard input, and once its report is done, THEN() runs before the
    next part. Returns GIMP's output, which holds the plug-in's messages."""
    gimprc = os.path.join(work, "gimprc")
    with open(gimprc, "w") as f:
        f.write(f'(plug-in-path "${{gimp_plug_in_dir}}/plug-ins:{plugin_dir}")\n')
    profile = os.path.join(work, "profile")  # made by GIMP
    env = dict(os.environ, GIMP2_DIRECTORY=profile, HOME=os.path.join(work, "home"))
    env.pop("DISPLAY", None)
    output = os.path.join(work, "gimp-output.txt")
    deadline = time.monotonic() + GIMP_SECONDS
    with open(output, "w") as out:
        gimp_run = subprocess.Popen([gimp, "-i", "-d", "-f", f"--gimprc={gimprc}", "-b", "-"],
                                    env=env, stdin=subprocess.PIPE, stdout=out,
                                    stderr=subprocess.STDOUT, text=True)
        unittest.addModuleCleanup(lambda: gimp_run.poll() is None and gimp_run.kill())
        try:
            for number, (script, report, then) in enumerate(parts):
                script_file = os.path.join(work, f"table{number}.scm")
                with open(script_file, "w") as f:
                    f.write(script)
                gimp_run.stdin.write(f"(load {quoted(script_file)})\n")
                gimp_run.stdin.flush()
                while not report_done(report):
                    if gimp_run.poll() is not None or time.monotonic() > deadline:
                        break
                    time.sleep(0.5)
                if not report_done(report):
                    break
                then()
            gimp_run.stdin.write("(gimp-quit 0)\n")
            gimp_run.stdin.close()
            gimp_run.wait(timeout=max(1, deadline - time.monotonic()))
        except (BrokenPipeError, subprocess.TimeoutExpired):
            gimp_run.kill()
            gimp_run.wait()
    with open(output, encoding="utf-8", errors="replace") as f:
        return f.read()


def changed_pixel(mode, palette, data, alpha, width, height):
    """(x, y, set-pixel vector, expected RGB) for one covered pixel near the middle given another
    colour."""
    y = height // 2
    covered = [x for x in range(width) if alpha[4 * (y * width + x) + 3] == 255]
    if not covered:
        cells = [i for i in range(width * height) if alpha[4 * i + 3] == 255]
        y = cells[0] // width
        covered = [cells[0] % width]
    x = covered[len(covered) // 2]
    i = y * width + x
    if mode == "P":
        old = data[i]
        colour = palette[3 * old:3 * old + 3]
        new = next(n % 256 for n in range(old + 1, old + 257)
                   if palette[3 * (n % 256):3 * (n % 256) + 3] != colour)
        return x, y, [new], palette[3 * new:3 * new + 3]
    old = data[3 * i:3 * i + 3]
    new = b"\xff\xff\xff" if old != b"\xff\xff\xff" else b"\0\0\0"
    return x, y, list(new), new


class GimpPlugin(unittest.TestCase):

    def check(self, name, ok, detail=""):
        with self.subTest(name):
            self.assertTrue(ok, detail)

    def test_plugin(self):
        a = harness.args
        self.run_table(a.gimp_console, os.path.abspath(a.plugin_dir), a.tilconv,
                       a.tilgen, a.malformed_tool, a.samples)

    def run_table(self, gimp, plugin_dir, tilconv, tilgen, malformed_tool, samples):
        check = self.check
        work = harness.work_folder("gimp-plugin-test-")
        corpus = make_corpus(work, tilgen, samples, tilconv)
        files = os.path.join(work, "files")
        folders = {name: os.path.join(work, name)
                   for name in ("plain", "raw", "same", "changed", "like", "conv", "errors",
                                "lonely", "hostile", "readback", "overwrite")}
        for folder in folders.values():
            os.makedirs(folder)
        # The sprites' palette files lie beside the files exported, as beside the originals.
        for palette_file in glob.glob(os.path.join(files, "*.spl")):
            for name in ("same", "changed", "readback"):
                shutil.copy(palette_file, folders[name])
        tils = [til for til, _ in corpus]
        result = run([tilconv, "-q", "-f", "png", "-o", folders["plain"], *tils])
        if result.returncode != 0:
            raise RuntimeError(f"tilconv failed: {result.stderr}")

        report = os.path.join(work, "report.txt")
        script = Script(report)
        cases = []
        for til, ref in corpus:
            name = os.path.basename(til)[:-4]
            plain = os.path.join(folders["plain"], name + ".png")
            mode, palette, data = stored(plain)
            width, height, rgba = reference(ref)
            x, y, value, colour = changed_pixel(mode, palette, data, rgba, width, height)
            has_alpha = any(a != 255 for a in rgba[3::4])
            if has_alpha:
                value = value + [255]
            raw = os.path.join(folders["raw"], name + ".raw")
            same = os.path.join(folders["same"], name + ".til")
            changed = os.path.join(folders["changed"], name + ".til")
            cases.append((name, til, ref, mode, palette, data, raw, same, changed, (x, y, colour)))
            script.add(f"""
(let ((img (attempt {quoted('load ' + name)} (lambda () (til-load {quoted(til)})))))
  (if img (begin
    (attempt {quoted('raw ' + name)} (lambda () (dump img {quoted(raw)})))
    (attempt {quoted('same ' + name)} (lambda () (til-export img {quoted(same)})))
    (attempt {quoted('changed ' + name)} (lambda ()
      (gimp-drawable-set-pixel (drawable img) {x} {y} {len(value)} {vector(value)})
      (til-export img {quoted(changed)})))
    (gimp-image-delete img))))""")

        # A 16-bit picture converted to indexed colours in GIMP: a new paletted file.
        gradient = os.path.join(files, "gradient16.til")
        conv = os.path.join(folders["conv"], "gradient16.til")
        conv_raw = os.path.join(folders["conv"], "gradient16.raw")
        script.add(f"""
(let ((img (til-load {quoted(gradient)})))
  (gimp-image-convert-indexed img CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 256 FALSE FALSE "")
  (attempt "raw converted" (lambda () (dump img {quoted(conv_raw)})))
  (attempt "export converted" (lambda () (til-export img {quoted(conv)})))
  (gimp-image-delete img))""")

        # File > Overwrite: the export replaces the very file it is matched against.
        overwritten = os.path.join(folders["overwrite"], "gem.til")
        shutil.copy(os.path.join(files, "gem.til"), overwritten)
        gem_mode, gem_palette, gem_indices = stored(os.path.join(folders["plain"], "gem.png"))
        gem_w, gem_h, gem_rgba = reference(os.path.join(work, "ref", "gem.png"))
        gem_x, gem_y, gem_value, _colour = changed_pixel(gem_mode, gem_palette, gem_indices,
                                                         gem_rgba, gem_w, gem_h)
        script.attempt("export over its original", f"""(let ((img (til-load {quoted(overwritten)})))
            (gimp-drawable-set-pixel (drawable img) {gem_x} {gem_y} 2 {vector(gem_value + [255])})
            (til-export img {quoted(overwritten)}))""")

        # Errors: each export would replace a file that must stay as it was.
        landscape = os.path.join(files, "landscape.til")
        _mode, land_palette, land_indices = stored(os.path.join(folders["plain"],
                                                                "landscape.png"))
        colours = {land_palette[i:i + 3] for i in range(0, 768, 3)}
        off = next(bytes((r, 7, 11)) for r in range(256) if bytes((r, 7, 11)) not in colours)
        first = land_indices[0]
        errors = {
            # A colour-map entry changed to a colour the file's palette does not have.
            "off-palette": (f"""(let* ((img (til-load {quoted(landscape)}))
                 (map (cadr (gimp-image-get-colormap img))))
               (vector-set! map {3 * first} {off[0]}) (vector-set! map {3 * first + 1} {off[1]})
               (vector-set! map {3 * first + 2} {off[2]})
               (gimp-image-set-colormap img 768 map)
               (til-export img TARGET))""", "not in the palette", landscape),
            "partial alpha": (f"""(let ((img (til-load {quoted(os.path.join(files, 'gem.til'))})))
               (gimp-drawable-set-pixel (drawable img) 64 56 2 #(5 128))
               (til-export img TARGET))""", "partial transparency",
                              os.path.join(files, "gem.til")),
            "transparent 16-bit": (f"""(let ((img (til-load {quoted(gradient)})))
               (gimp-layer-add-alpha (drawable img))
               (gimp-drawable-set-pixel (drawable img) 3 4 4 #(0 0 0 0))
               (til-export img TARGET))""", "cannot hold transparency", gradient),
            "soft alpha 16-bit": (f"""(let ((img (til-load {quoted(gradient)})))
               (gimp-layer-add-alpha (drawable img))
               (gimp-drawable-set-pixel (drawable img) 3 4 4 #(0 0 0 128))
               (til-export img TARGET))""", "remove the alpha channel (Layer > Transparency > "
                                            "Remove Alpha Channel)", gradient),
            "too large": ("""(let* ((img (car (gimp-image-new 70000 1 RGB)))
                    (layer (car (gimp-layer-new img 70000 1 RGB-IMAGE "x" 100
                                                LAYER-MODE-NORMAL))))
               (gimp-image-insert-layer img layer 0 0)
               (til-export img TARGET))""", "at most 65535", landscape),
        }
        for name, (form, _want, original) in errors.items():
            target = os.path.join(folders["errors"], name.replace(" ", "_") + ".til")
            shutil.copy(original, target)
            script.attempt("export " + name, form.replace("TARGET", quoted(target)))
        missing_target = os.path.join(work, "no-such-folder", "landscape.til")
        script.attempt("export into a missing folder",
                       f"(til-export (til-load {quoted(landscape)}) {quoted(missing_target)})")
        # A sprite whose numbered palette file is not beside it.
        lonely = os.path.join(folders["lonely"], "sprite_spl_6x4.til")
        shutil.copy(os.path.join(files, "sprite_spl_6x4.til"), lonely)
        script.attempt("load without its palette file", f"(til-load {quoted(lonely)})")
        # Malformed files: an error or a picture, and GIMP goes on.
        result = run([malformed_tool, folders["hostile"]])
        if result.returncode != 0:
            raise RuntimeError(f"{malformed_tool} failed: {result.stderr}")
        hostile = sorted(glob.glob(os.path.join(folders["hostile"], "*.til")))
        for path in hostile:
            script.attempt("hostile " + os.path.basename(path), f"(til-load {quoted(path)})")

        # The original an image carries: each case opens SOURCE's copy in a folder of its own
        # (its palette file beside it), does FIRST, then the files are changed (THEN) while GIMP
        # runs, and AFTER exports: the file made holds the original's bytes, and GIMP says what
        # it followed when the file is gone or changed (NOTE).
        ball = os.path.join(files, "ball.til")
        palette_7 = os.path.join(files, "7.spl")

        def carried_case(name):
            folder = os.path.join(work, "carried", name)
            os.makedirs(folder)
            shutil.copy(ball, folder)
            shutil.copy(palette_7, folder)
            return folder, os.path.join(folder, "ball.til")

        def remove(*paths):
            return lambda: [os.remove(p) for p in paths]

        carried = {}
        folder, til = carried_case("xcf")
        carried["XCF round trip"] = dict(
            first=f"""(let ((img (til-load {quoted(til)})))
                (xcf-save img {quoted(til[:-4] + ".xcf")}) (gimp-image-delete img)
                (til-export (xcf-load {quoted(til[:-4] + ".xcf")}) {quoted(til[:-4] + "-again.til")}))""",
            then=None, after=None, out=til[:-4] + "-again.til", note=None)
        folder, til = carried_case("deleted")
        carried["deleted, reopened from XCF"] = dict(
            first=f"(xcf-save (til-load {quoted(til)}) {quoted(til[:-4] + '.xcf')})",
            then=remove(til, os.path.join(folder, "7.spl")),
            after=f"(til-export (xcf-load {quoted(til[:-4] + '.xcf')}) {quoted(til)})",
            out=til, note=til + ", the file the image was opened from, is no longer there")
        folder, til = carried_case("duplicated")
        carried["deleted, duplicated"] = dict(
            first=f"(set! duplicated-image (til-load {quoted(til)}))",
            then=remove(til),
            after=f"""(til-export (car (gimp-image-duplicate duplicated-image))
                                  {quoted(til[:-4] + "-copy.til")})""",
            out=til[:-4] + "-copy.til", note=til + ", the file the image was opened from, is no")
        folder, til = carried_case("replaced")
        carried["replaced, overwritten"] = dict(
            first=f"(set! replaced-image (til-load {quoted(til)}))",
            then=lambda til=til: shutil.copy(os.path.join(files, "gem.til"), til),
            after=f"(til-export replaced-image {quoted(til)})",
            out=til, note=til + ", the file the image was opened from, has changed since it was "
                                "opened")
        other = os.path.join(work, "carried", "other")
        carried["into another folder"] = dict(
            first=f"(til-export (til-load {quoted(ball)}) {quoted(os.path.join(other, 'ball.til'))})",
            then=None, after=None, out=os.path.join(other, "ball.til"), note=None)
        os.makedirs(other)
        clash = os.path.join(work, "carried", "clash")
        os.makedirs(clash)
        shutil.copy(os.path.join(samples, "pal.alt"), os.path.join(clash, "7.spl"))
        script.attempt("export beside another 7.spl",
                       f"(til-export (til-load {quoted(ball)}) {quoted(os.path.join(clash, 'ball.til'))})")
        # The images the second part exports, kept open between the parts.
        script.add("(define duplicated-image #f) (define replaced-image #f)")
        for name, case in carried.items():
            script.attempt("carried " + name, case["first"])

        # Cells written other than GIMP shows them, and a file cut short: GIMP's messages.
        notes = os.path.join(work, "notes")
        os.makedirs(notes)
        _w, _h, ball_rgba = reference(os.path.join(work, "ref", "ball.png"))
        hole = next((x, y) for y in range(_h) for x in range(1, _w - 1)
                    if all(ball_rgba[4 * (y * _w + c) + 3] == 255 for c in (x - 1, x, x + 1)))
        hole_til = os.path.join(notes, "hole.til")
        script.attempt("export with a hole", f"""(let ((img (til-load {quoted(ball)})))
            (gimp-drawable-set-pixel (drawable img) {hole[0]} {hole[1]} 2 #(0 0))
            (til-export img {quoted(hole_til)}))""")
        rounded_til = os.path.join(notes, "rounded.til")
        script.attempt("export with colours rounded", f"""(let ((img (til-load {quoted(gradient)})))
            (gimp-drawable-set-pixel (drawable img) 5 3 3 #(129 129 129))
            (gimp-drawable-set-pixel (drawable img) 2 6 3 #(0 0 1))
            (til-export img {quoted(rounded_til)}))""")
        cut_til = os.path.join(notes, "landscape-cut.til")
        with open(cut_til, "wb") as f:
            f.write(read_bytes(landscape)[:3000])
        script.attempt("load a file cut short", f"(til-load {quoted(cut_til)})")

        second = Script(os.path.join(work, "report2.txt"))
        for name, case in carried.items():
            if case["after"]:
                second.attempt("carried " + name + ": export", case["after"])

        def between():
            for case in carried.values():
                if case["then"]:
                    case["then"]()

        output = run_gimp(gimp, plugin_dir, work,
                          [(script.text(), report, between),
                           (second.text(), os.path.join(work, "report2.txt"), lambda: None)])
        outcomes, modes, done = read_report(report)
        check("GIMP worked through the whole table", done, output[-2000:])
        outcomes2, _modes, done2 = read_report(os.path.join(work, "report2.txt"))
        check("GIMP worked through the table's second part", done2, output[-2000:])
        outcomes.update(outcomes2)

        def succeeded(tag):
            outcome = outcomes.get(tag, ("missing", "not in the report"))
            check(tag, outcome[0] == "ok", outcome[1])
            return outcome[0] == "ok"

        for name, til, ref, mode, palette, data, raw, same, changed, pixel in cases:
            if not succeeded("load " + name) or not succeeded("raw " + name):
                continue
            base, alpha, width, height = modes[raw]
            ref_w, ref_h, ref_rgba = reference(ref)
            wants_alpha = any(a != 255 for a in ref_rgba[3::4])
            check(f"{name}: {'indexed' if mode == 'P' else 'RGB'} image of {ref_w} x {ref_h}",
                  (base, width, height) == (GIMP_INDEXED if mode == "P" else GIMP_RGB, ref_w,
                                            ref_h), f"base type {base}, {width} x {height}")
            check(f"{name}: alpha channel {'with' if wants_alpha else 'without'} transparency",
                  bool(alpha) == wants_alpha, f"has alpha: {alpha}")
            pixels = read_bytes(raw)
            step = (1 if mode == "P" else 3) + (1 if alpha else 0)
            if len(pixels) != step * width * height:
                check(f"{name}: raw pixels", False, f"{len(pixels)} bytes")
                continue
            if mode == "P":
                colormap = read_bytes(raw + ".pal")
                check(f"{name}: the colour map is the file's palette", colormap == palette,
                      f"{len(colormap)} bytes")
                check(f"{name}: the indices are the stored ones", pixels[::step] == data)
                colours = [colormap[3 * i:3 * i + 3] for i in pixels[::step]]
            else:
                colours = [pixels[i:i + 3] for i in range(0, len(pixels), step)]
            alphas = pixels[step - 1::step] if alpha else bytes([255]) * (width * height)
            wrong = [i for i in range(width * height)
                     if alphas[i] != ref_rgba[4 * i + 3]
                     or (alphas[i] != 0 and colours[i] != ref_rgba[4 * i:4 * i + 3])]
            check(f"{name}: tilconv's pixels and alpha", not wrong,
                  f"{len(wrong)} pixels differ, the first at "
                  f"{(wrong[0] % width, wrong[0] // width) if wrong else ''}")

            if succeeded("same " + name):
                original = read_bytes(til)
                like = run([tilconv, "-q", "-f", "til", "--like", til, "-o", folders["like"],
                            os.path.join(folders["plain"], name + ".png")])
                like_path = os.path.join(folders["like"], name + ".til")
                tilconv_bytes = read_bytes(like_path) if like.returncode == 0 else None
                # A file cut short reads as 0 past its end, and records stored with gaps between
                # them are written packed: tilconv's own round trip of such a file is the bytes to
                # expect.
                want = original if tilconv_bytes in (None, original) else tilconv_bytes
                check(f"{name}: exported unchanged, byte for byte"
                      + ("" if want is original else " as tilconv's own round trip"),
                      read_bytes(same) == want)
            if succeeded("changed " + name):
                x, y, colour = pixel
                out = run([tilconv, "-q", "-f", "png", "--transparent", "-o",
                           folders["readback"], changed])
                got_w, got_h, got = reference(os.path.join(folders["readback"], name + ".png"))
                differ = [i for i in range(0, len(got), 4) if got[i:i + 4] != ref_rgba[i:i + 4]]
                check(f"{name}: one pixel changed in GIMP changes only that pixel",
                      out.returncode == 0 and (got_w, got_h) == (ref_w, ref_h)
                      and differ == [4 * (y * width + x)]
                      and got[4 * (y * width + x):4 * (y * width + x) + 4] == colour + b"\xff",
                      f"{out.stderr} pixels differing: "
                      f"{[(i // 4 % width, i // 4 // width) for i in differ[:4]]}")

        if succeeded("raw converted") and succeeded("export converted"):
            base, alpha, width, height = modes[conv_raw]
            indices = read_bytes(conv_raw)
            colormap = read_bytes(conv_raw + ".pal")
            info = run([tilconv, "--info", "--json", conv]).stdout
            check("converted to indexed: a new paletted file (type 1 sub 1)",
                  '"type":1,"sub":1' in info, info)
            out = run([tilconv, "-q", "-f", "png", "-o", folders["readback"], conv])
            with Image.open(os.path.join(folders["readback"], "gradient16.png")) as image:
                back = image.convert("RGB").tobytes()
            want = b"".join(colormap[3 * i:3 * i + 3] for i in indices)
            check("converted to indexed: tilconv reads back the colour map's colours",
                  base == GIMP_INDEXED and out.returncode == 0 and back == want)

        if succeeded("export over its original"):
            out = run([tilconv, "-q", "-f", "png", "--transparent", "-o", folders["overwrite"],
                       overwritten])
            got_w, got_h, got = reference(os.path.join(folders["overwrite"], "gem.png"))
            ref_w, _h, ref = reference(os.path.join(work, "ref", "gem.png"))
            differ = [i // 4 for i in range(0, len(got), 4) if got[i:i + 4] != ref[i:i + 4]]
            check("export over its original: only the pixel changed differs",
                  out.returncode == 0 and differ == [gem_y * ref_w + gem_x],
                  f"{out.stderr} {[(i % ref_w, i // ref_w) for i in differ[:4]]}")

        for name, (_form, want, original) in errors.items():
            target = os.path.join(folders["errors"], name.replace(" ", "_") + ".til")
            outcome = outcomes.get("export " + name, ("missing", ""))
            check(f"export {name}: refused with its reason", outcome[0] == "error"
                  and want in outcome[1], outcome)
            print(f"     the message: {outcome[1]}", flush=True)
            check(f"export {name}: the message names no tilconv option", "--" not in outcome[1],
                  outcome[1])
            check(f"export {name}: the file it would replace is as it was",
                  read_bytes(target) == read_bytes(original))
        leftovers = sorted(set(os.listdir(folders["errors"])) -
                           {n.replace(" ", "_") + ".til" for n in errors})
        check("failed exports leave no temporary file", not leftovers, leftovers)
        outcome = outcomes.get("export into a missing folder", ("missing", ""))
        check("export into a missing folder: refused", outcome[0] == "error"
              and "cannot create" in outcome[1], outcome)
        outcome = outcomes.get("load without its palette file", ("missing", ""))
        check("a sprite without its palette file: the error names 42.spl",
              outcome[0] == "error" and "42.spl" in outcome[1], outcome)
        original_ball = read_bytes(ball)
        for name, case in carried.items():
            exported = succeeded("carried " + name) and (
                case["after"] is None or succeeded("carried " + name + ": export"))
            if not exported:
                continue
            check(f"carried {name}: the original's bytes",
                  read_bytes(case["out"]) == original_ball, case["out"])
            check(f"carried {name}: its palette file beside it",
                  read_bytes(os.path.join(os.path.dirname(case["out"]), "7.spl"))
                  == read_bytes(palette_7))
            if case["note"]:
                check(f"carried {name}: GIMP says which original it followed",
                      case["note"] in output, output[-3000:])
        if os.path.exists(os.path.join(other, "ball.til")):
            back = run([tilconv, "-q", "-f", "png", "--transparent", "-o", other,
                        os.path.join(other, "ball.til")])
            got = reference(os.path.join(other, "ball.png")) if back.returncode == 0 else None
            check("into another folder: tilconv reads it there with its colours",
                  got == reference(os.path.join(work, "ref", "ball.png")), back.stderr)
        outcome = outcomes.get("export beside another 7.spl", ("missing", ""))
        check("another 7.spl in the folder: refused with the reason, nothing replaced",
              outcome[0] == "error" and "is another palette file; it is not replaced" in outcome[1]
              and read_bytes(os.path.join(clash, "7.spl")) == read_bytes(
                  os.path.join(samples, "pal.alt"))
              and sorted(os.listdir(clash)) == ["7.spl"], outcome)

        messages = {
            "export with a hole": f"{hole_til}: 1 transparent pixel lies inside a row, which a "
                                  f".til file cannot leave empty: written as colour 0 of the "
                                  f"palette, the first at ({hole[0]}, {hole[1]})",
            "export with colours rounded": f"{rounded_til}: 2 pixels have colours a 16-bit .til "
                                           f"file cannot hold: rounded to 16 bits, the first at "
                                           f"(5, 3)",
            "load a file cut short": f"{cut_til} holds 3000 bytes of the 65058 its header calls "
                                     f"for: the rest is drawn",
        }
        for tag, words in messages.items():
            if succeeded(tag):
                check(f"{tag}: GIMP's message says so", words in output,
                      f"wanted: {words}\n{output[-3000:]}")
        outcome = outcomes.get("export soft alpha 16-bit", ("missing", ""))
        check("soft alpha in a 16-bit picture: the first refusal gives the way out",
              "Threshold" not in outcome[1], outcome)

        for path in hostile:
            outcome = outcomes.get("hostile " + os.path.basename(path), ("missing", ""))
            check(f"malformed {os.path.basename(path)}: a picture or an error, no crash",
                  outcome[0] == "ok" or (outcome[0] == "error" and "failed:" in outcome[1]
                                         and "crash" not in outcome[1]
                                         and "no return values" not in outcome[1]), outcome)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for name in ("gimp_console", "plugin_dir", "tilconv", "tilgen", "malformed_tool",
                 "samples"):
        parser.add_argument(name)
    harness.main(parser)
