#!/usr/bin/env python3
"""A campaign of hostile files against every input surface, for a given time.

    hostile_campaign.py --san SAN_BUILD --build BUILD --samples SAMPLES_DIR --minutes N
                        [--out RESULTS_DIR] [--peak-mb MB] [--timeout S] [--seed SEED]
                        [--python PYTHON] [--web-module JS] [--gimp-console PROGRAM]
                        [--gimp-batch N] [--require-all]

Mutates the samples, tilconv's PNG and TGA exports of them and the fuzz targets' seeds (bit flips,
extreme header fields, lying sizes with the checksums mended, row tables pointing anywhere, cut and
spliced files), then runs each mutated file through:
  - every tilconv mode (export to TGA and PNG in each alignment and with --transparent, -p, --info,
    --info --json, --thumbnail, -O FILE, the file as standard input (`-`) against the same run by
    name with `-O -`, -f til with each kind, --nearest, --alpha-threshold, --dry-run, and with the
    file as the original of --like, for a picture of the original's own size too, so its unchanged
    rows are kept), from the sanitizer build (SAN_BUILD);
  - the GdkPixbuf loader (whole file and a few bytes at a time), from the sanitizer build when it has
    it, else from BUILD;
  - the Qt 6 and Qt 5 plugins (by name and as a stream) and the Python module and its Pillow plugin
    (by name, from bytes, and as the template of an encode), from BUILD;
  - the GIMP plug-in in a headless gimp-console, a batch of files to each run (open, export again);
  - the web module under Node (decode, toTga, thumbnail, encode against the file as the original),
    whose next call must work after every refusal.
Every run has a time limit and a limit of memory that follows the caps: the base (--peak-mb) plus
a few bytes for each pixel the input announces (up to the cap of the program) and a few times the
bytes it holds. A finding is: a crash (a signal, an uncaught exception, a sanitizer report, a trap
of the web module), a hang (the time limit), a peak over the limit, or a failure reported as
success (exit 0 and a missing, damaged or unreadable output; an old output changed by a failed run;
a file left behind, other than the palette file tilconv copies beside a --like output on purpose;
a failure without a message or with bytes on standard output; `-` and by name disagreeing).
Each finding's input, command and output are kept under RESULTS_DIR/findings/. A part that is not
there to drive is named (and with --require-all fails the campaign). Ends with the runs of every
surface and one line "hostile: R runs over F files in M min: K findings"; exits 1 when there was
any finding.
"""

import argparse
import collections
import glob
import json
import os
import random
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


# ----------------------------------------------------------------------------------------------
# Running one program with limits


class Outcome:
    def __init__(self, status, out_bytes, err, peak_kb, timed_out):
        self.status = status  # exit status, or -signal
        self.out_bytes = out_bytes
        self.out = out_bytes.decode("utf-8", "replace")
        self.err = err
        self.peak_kb = peak_kb
        self.timed_out = timed_out


def run_limited(command, timeout, env=None, address_space=None, cwd=None, stdin_path=None):
    """Runs `command` with its outputs captured (its standard input the file at `stdin_path`, or
    nothing); its peak resident size comes from wait4."""
    def limits():
        os.setpgrp()
        if address_space:
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            open(stdin_path or os.devnull, "rb") as given:
        process = subprocess.Popen(command, stdin=given, stdout=out, stderr=err,
                                   env=env, cwd=cwd, preexec_fn=limits)
        deadline = time.monotonic() + timeout
        timed_out = False
        pause = 0.002
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid != 0:
                break
            if time.monotonic() > deadline:
                timed_out = True
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                pid, status, usage = os.wait4(process.pid, 0)
                break
            time.sleep(pause)
            pause = min(pause * 2, 0.05)
        process.returncode = 0  # reaped here, not by Popen
        code = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return Outcome(code, out.read(), err.read().decode("utf-8", "replace"), usage.ru_maxrss,
                       timed_out)


SANITIZER_WORDS = ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer",
                   "SUMMARY: UndefinedBehaviorSanitizer", "RSS limit exceeded",
                   "terminate called", "Traceback (most recent call last)")


# ----------------------------------------------------------------------------------------------
# Mutations


def crc(kind, data):
    return struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_chunks(data):
    """[(kind, data)] of a PNG, or None when it is not one."""
    if not data.startswith(PNG_SIGNATURE):
        return None
    chunks, at = [], 8
    while at + 8 <= len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        kind = data[at + 4:at + 8]
        chunks.append((kind, data[at + 8:at + 8 + length]))
        at += 12 + length
    return chunks


def png_from(chunks):
    return PNG_SIGNATURE + b"".join(struct.pack(">I", len(d)) + k + d + crc(k, d)
                                    for k, d in chunks)


EXTREME16 = (0, 1, 2, 0x7FFF, 0x8000, 0xFFFF, 16384, 12000)
EXTREME32 = (0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 16384, 65535, 65536, 100000)


def put(data, at, fmt, value):
    size = struct.calcsize(fmt)
    if at + size > len(data):
        data.extend(bytes(at + size - len(data)))
    data[at:at + size] = struct.pack(fmt, value)


def mutate_generic(rng, data):
    data = bytearray(data)
    choice = rng.randrange(6)
    if not data:
        return bytes(rng.randbytes(rng.randrange(1, 64)))
    if choice == 0:
        for _ in range(rng.randrange(1, 9)):
            data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
    elif choice == 1:
        for _ in range(rng.randrange(1, 5)):
            data[rng.randrange(len(data))] = rng.choice((0, 0xFF, 0x7F, 0x80, rng.randrange(256)))
    elif choice == 2:
        del data[rng.randrange(len(data) + 1):]
    elif choice == 3:
        data.extend(rng.randbytes(rng.randrange(1, 4096)) if rng.random() < 0.5
                    else bytes(rng.randrange(1, 4096)))
    elif choice == 4:
        a = rng.randrange(len(data))
        b = min(len(data), a + rng.randrange(1, 256))
        if rng.random() < 0.5:
            del data[a:b]
        else:
            data[a:a] = data[a:b] * rng.randrange(1, 8)
    else:
        at = rng.randrange(len(data))
        put(data, at, "<I", rng.choice(EXTREME32))
    return bytes(data)


def mutate_til(rng, data):
    data = bytearray(data)
    for _ in range(rng.randrange(1, 4)):
        choice = rng.randrange(7)
        if choice == 0:
            put(data, 0, "<H", rng.choice((1, 3, 1, 3, 2, 0, 0xFFFF)))
        elif choice == 1:
            put(data, rng.choice((2, 4)), "<H", rng.choice(EXTREME16))
        elif choice == 2:
            put(data, 22, "<I", rng.choice(EXTREME32 + (rng.randrange(len(data) + 64),)))
        elif choice == 3 and len(data) > 30:
            # Row table entries: all one record, or anywhere.
            height = struct.unpack("<H", data[2:4])[0]
            target = rng.randrange(len(data))
            for y in range(min(height, 65535)):
                if rng.random() < 0.7:
                    put(data, 26 + 4 * y, "<I", target)
        elif choice == 4 and len(data) > 30:
            at = 26 + rng.randrange(max(1, len(data) - 30))
            put(data, at, "<H", rng.choice((0x7FFF, 0xFFFF, 0x8000, 0)))
        elif choice == 5:
            put(data, rng.choice((16, 20)), "<H", rng.choice((0, 1, 0x80, 0xFFFF)))
        else:
            data = bytearray(mutate_generic(rng, data))
    return bytes(data)


def mutate_png(rng, data):
    chunks = png_chunks(data)
    if not chunks or rng.random() < 0.25:
        return mutate_generic(rng, data)
    choice = rng.randrange(6)
    if choice == 0 and chunks[0][0] == b"IHDR":
        header = bytearray(chunks[0][1].ljust(13, b"\0"))
        put(header, rng.choice((0, 4)), ">I", rng.choice(EXTREME32))
        if rng.random() < 0.5:
            put(header, 0, ">I", 16384)
            put(header, 4, ">I", 16384)
        chunks[0] = (b"IHDR", bytes(header))
        if rng.random() < 0.6:
            # The lie: the pixels are cut short.
            chunks = [c for c in chunks if c[0] != b"IEND"]
    elif choice == 1 and chunks[0][0] == b"IHDR":
        header = bytearray(chunks[0][1].ljust(13, b"\0"))
        header[8] = rng.choice((1, 2, 4, 8, 16, 3))
        header[9] = rng.choice((0, 2, 3, 4, 6, 1, 7))
        header[12] = rng.choice((0, 1))
        chunks[0] = (b"IHDR", bytes(header))
    elif choice == 2:
        i = rng.randrange(len(chunks))
        chunks[i] = (chunks[i][0], mutate_generic(rng, chunks[i][1]))
    elif choice == 3:
        kind = rng.choice((b"tEXt", b"zTXt", b"PLTE", b"tRNS", b"gAMA", b"iCCP"))
        chunks.insert(rng.randrange(1, len(chunks) + 1), (kind, rng.randbytes(rng.randrange(0, 800))))
    elif choice == 4:
        # IDAT cut at a random point, the rest of the file gone.
        idats = [i for i, c in enumerate(chunks) if c[0] == b"IDAT"]
        if idats:
            i = rng.choice(idats)
            cut = rng.randrange(len(chunks[i][1]) + 1)
            chunks = chunks[:i] + [(b"IDAT", chunks[i][1][:cut])]
    else:
        data = png_from(chunks)
        return data[:rng.randrange(8, len(data) + 1)]
    out = png_from(chunks)
    if rng.random() < 0.2:
        out = mutate_generic(rng, out)
    return out


def mutate_tga(rng, data):
    if len(data) < 18 or rng.random() < 0.3:
        return mutate_generic(rng, data)
    data = bytearray(data)
    for _ in range(rng.randrange(1, 3)):
        choice = rng.randrange(6)
        if choice == 0:
            put(data, rng.choice((12, 14)), "<H", rng.choice(EXTREME16))
        elif choice == 1:
            data[2] = rng.choice((1, 2, 3, 9, 10, 11, 0, 32))
        elif choice == 2:
            data[16] = rng.choice((8, 15, 16, 24, 32, 0, 1, 64))
        elif choice == 3:
            put(data, rng.choice((3, 5)), "<H", rng.choice(EXTREME16))
            data[7] = rng.choice((8, 15, 16, 24, 32, 0))
            data[1] = rng.choice((0, 1))
        elif choice == 4:
            data[17] ^= rng.choice((0x20, 0x10, 0x0F, 0xC0))
        else:
            del data[rng.randrange(18, len(data) + 1):]
    return bytes(data)


def kind_of(path, data):
    if data.startswith(PNG_SIGNATURE):
        return "png"
    if path.lower().endswith(".tga"):
        return "tga"
    if path.lower().endswith(".spl"):
        return "spl"
    return "til"


def mutate(rng, kind, data, others):
    try:
        return mutate_kind(rng, kind, data, others)
    except (IndexError, ValueError, struct.error):
        return mutate_generic(rng, data)


def mutate_kind(rng, kind, data, others):
    if rng.random() < 0.05 and others:
        # A splice of two files.
        other = rng.choice(others)
        return data[:rng.randrange(len(data) + 1)] + other[rng.randrange(len(other) + 1):]
    if kind == "til":
        return mutate_til(rng, data)
    if kind == "png":
        return mutate_png(rng, data)
    if kind == "tga":
        return mutate_tga(rng, data)
    return mutate_generic(rng, data)


# ----------------------------------------------------------------------------------------------
# What an input may cost. The caps (til/caps.h) let a small file announce a large picture: the
# decoders and the import go up to 2^28 pixels, the plugins, the Python module and the web module
# up to 2^26. An allowed input may cost a few bytes for every pixel it announces (a 26-byte .til
# claiming 16384 x 16384 writes an 805 MB TGA at about 529 MB peak) and a few times the bytes it
# holds (an import's output holds at most the picture's encoding and its original); beyond that,
# every run keeps within the base limit (--peak-mb).

MAX_PICTURE_PIXELS = 1 << 28
MAX_PLUGIN_PIXELS = 1 << 26
BYTES_PER_PIXEL = 4


def announced_pixels(data):
    """The pixels a file's header announces, read as a PNG, else the larger of its readings as a
    .til file and as a TGA file; at most the decoders' cap."""
    if data.startswith(PNG_SIGNATURE) and len(data) >= 24:
        width, height = struct.unpack(">II", data[16:24])
        return min(width * height, MAX_PICTURE_PIXELS)
    readings = [struct.unpack("<HH", data[at:at + 4]) for at in (2, 12) if len(data) >= at + 4]
    return min(max((w * h for w, h in readings), default=0), MAX_PICTURE_PIXELS)


def file_pixels(path):
    try:
        with open(path, "rb") as f:
            return announced_pixels(f.read(64))
    except OSError:
        return 0


def cost_limit_kb(base_mb, paths, pixel_cap=MAX_PICTURE_PIXELS, per_pixel=BYTES_PER_PIXEL):
    """The peak a run over `paths` may reach: the base, a few bytes per announced pixel (at most
    the cap of the program) and a few times the bytes the files hold."""
    pixels = sum(min(file_pixels(p), pixel_cap) for p in paths)
    held = sum(os.path.getsize(p) for p in paths if os.path.isfile(p))
    return base_mb * 1024 + (per_pixel * pixels + 4 * held) // 1024


def without_original_name(data):
    """A PNG without the text chunk naming the file it was made of (a file read by name records
    its name there, standard input has none); other bytes as they are."""
    chunks = png_chunks(data)
    if not chunks:
        return data
    return png_from([(k, d) for k, d in chunks
                     if not (k == b"tEXt" and d.startswith(b"Quorvex original\0"))])


def png_of_size(width, height):
    """A PNG of width x height black pixels (RGB, 8 bits)."""
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    rows = zlib.compress(bytes(1 + 3 * width) * height, 1)
    return png_from([(b"IHDR", header), (b"IDAT", rows), (b"IEND", b"")])


# ----------------------------------------------------------------------------------------------
# The campaign


class Campaign:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.counts = collections.Counter()  # runs by surface
        self.missing = []  # (part, why) of every part that is not there to drive
        self.files = 0
        self.findings = []
        self.results = os.path.abspath(args.out)
        os.makedirs(os.path.join(self.results, "findings"), exist_ok=True)
        self.work = tempfile.mkdtemp(prefix="hostile-", dir=self.results)
        san, build = os.path.abspath(args.san), os.path.abspath(args.build)
        self.tilconv = os.path.join(san, "tilconv")
        if not os.access(self.tilconv, os.X_OK):
            self.missing.append(("tilconv of the sanitizer build", f"no {self.tilconv}; "
                                 "the normal build's tilconv runs without sanitizers"))
            self.tilconv = os.path.join(build, "tilconv")
        if not os.access(self.tilconv, os.X_OK):
            raise SystemExit(f"hostile: no tilconv in {san} or {build}")
        # The sanitizer's own limit lies above every limit of cost_limit_kb, which is the one
        # that counts.
        hard = args.peak_mb + (BYTES_PER_PIXEL * MAX_PICTURE_PIXELS >> 20) + 1024
        self.san_env = dict(os.environ,
                            ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:"
                                         f"hard_rss_limit_mb={hard}:"
                                         "abort_on_error=0:exitcode=86",
                            UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=87")
        self.gdk = None
        for folder in (san, build):
            driver = os.path.join(folder, "tests", "plugins", "gdk_pixbuf_hostile")
            loader = os.path.join(folder, "plugins", "gdk-pixbuf", "libpixbufloader-til.so")
            if os.access(driver, os.X_OK) and os.path.exists(loader):
                self.gdk = (driver, loader, folder == san)
                break
        if self.gdk is None:
            self.missing.append(("GdkPixbuf loader", "no tests/plugins/gdk_pixbuf_hostile and "
                                 "plugins/gdk-pixbuf/libpixbufloader-til.so in either build"))
        self.qt = []
        for major in (6, 5):
            reader = os.path.join(build, "tests", "plugins", f"qt{major}_read")
            plugins = os.path.join(build, "plugins", f"qt{major}")
            if os.access(reader, os.X_OK) and os.path.isdir(plugins):
                self.qt.append((reader, plugins))
            else:
                self.missing.append((f"Qt {major} plugin", f"no {reader} or {plugins}"))
        self.python_path = os.path.join(build, "python", "package")
        if not os.path.isdir(os.path.join(self.python_path, "quorvex_til")):
            self.missing.append(("Python module", f"no {self.python_path}/quorvex_til"))
            self.python_path = None
        self.gimp = None
        gimp_console = shutil.which(args.gimp_console)
        gimp_plugins = os.path.join(build, "plugins", "gimp", "plug-ins")
        if not gimp_console:
            self.missing.append(("GIMP plug-in", f"{args.gimp_console} is not installed"))
        elif not os.path.isdir(gimp_plugins):
            self.missing.append(("GIMP plug-in", f"no {gimp_plugins}"))
        else:
            self.gimp = (gimp_console, gimp_plugins)
        self.gimp_pending = []
        self.web = None
        web_module = os.path.abspath(args.web_module)
        node = shutil.which("node")
        if not node:
            self.missing.append(("web module", "node is not installed"))
        elif not os.path.isfile(web_module):
            self.missing.append(("web module", f"no {web_module} (make web-module)"))
        else:
            self.web = (node, web_module)
        self.seeds = self.make_seeds(san, build)

    # The files that are mutated: the samples, their PNG and TGA exports, the fuzz seeds.
    def make_seeds(self, san, build):
        seeds = os.path.join(self.work, "seeds")
        os.makedirs(seeds)
        samples = sorted(glob.glob(os.path.join(self.args.samples, "*")))
        for path in samples:
            if path.endswith((".til", ".spl")):
                shutil.copy(path, seeds)
        self.palette = os.path.join(seeds, "7.spl")
        tils = sorted(glob.glob(os.path.join(seeds, "*.til")), key=os.path.getsize)
        self.good_til = tils[0]  # the web module must still read it after every refusal
        exports = os.path.join(self.work, "exports")
        tils = sorted(glob.glob(os.path.join(seeds, "*.til")))
        for fmt in ("png", "tga"):
            subprocess.run([self.tilconv, "-q", "-f", fmt, "-o", exports] + tils,
                           env=self.san_env, capture_output=True)
        for path in glob.glob(os.path.join(exports, "*")):
            shutil.copy(path, seeds)
        self.pictures = {os.path.splitext(os.path.basename(p))[0]: p
                         for p in glob.glob(os.path.join(exports, "*.png"))}
        for folder in (san, build):
            tool = os.path.join(folder, "tilgen")
            if os.access(tool, os.X_OK):
                made = os.path.join(self.work, "fuzz-seeds")
                subprocess.run([tool, "--seeds", made], capture_output=True)
                for sub in ("til_file", "palette", "picture_import"):
                    for path in glob.glob(os.path.join(made, sub, "*")):
                        name = os.path.basename(path)
                        if sub == "til_file" and not name.endswith(".til"):
                            name += ".til"
                        if sub == "palette":
                            name = "palette_" + name + ".spl"
                        shutil.copy(path, os.path.join(seeds, "seed_" + name))
                break
        files = []
        for path in sorted(glob.glob(os.path.join(seeds, "*"))):
            with open(path, "rb") as f:
                data = f.read()
            files.append((os.path.basename(path), data))
        return files

    def finding(self, what, command, outcome, inputs):
        number = len(self.findings) + 1
        folder = os.path.join(self.results, "findings", f"{number:04d}")
        os.makedirs(folder, exist_ok=True)
        for path in inputs:
            if os.path.isfile(path):
                shutil.copy(path, folder)
        with open(os.path.join(folder, "finding.txt"), "w") as f:
            f.write(f"{what}\n{' '.join(command)}\n")
            if outcome is not None:
                f.write(f"status {outcome.status}, peak {outcome.peak_kb} KiB, "
                        f"timed out {outcome.timed_out}\n--- stdout\n{outcome.out[-4000:]}\n"
                        f"--- stderr\n{outcome.err[-8000:]}\n")
        self.findings.append(what)
        print(f"finding {number}: {what}: {' '.join(command)}", flush=True)

    # A run's faults that every program shares.
    def faults(self, outcome, limit_kb):
        if outcome.timed_out:
            return "hang"
        for word in SANITIZER_WORDS:
            if word in outcome.err:
                return f"crash ({word})"
        if outcome.status < 0:
            return f"crash (signal {-outcome.status})"
        if outcome.status in (86, 87, 134, 139):
            return f"crash (status {outcome.status})"
        if outcome.peak_kb > limit_kb:
            return f"peak {outcome.peak_kb // 1024} MiB over {limit_kb // 1024} MiB"
        return None

    def tilconv_run(self, arguments, path, expected_output=None, check=None, surface="tilconv",
                    inputs=()):
        """Runs tilconv; an old output at `expected_output` must survive a failure and be replaced
        by a whole file on success; nothing else may appear beside it but the palette file a
        --like output takes its colours from, which tilconv copies there on purpose."""
        folder = os.path.dirname(expected_output) if expected_output else None
        if folder:
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            with open(expected_output, "wb") as f:
                f.write(b"OLD OUTPUT")
        command = [self.tilconv] + arguments
        outcome = run_limited(command, self.args.timeout, env=self.san_env)
        self.counts[surface] += 1
        fault = self.faults(outcome, cost_limit_kb(self.args.peak_mb, [path, *inputs]))
        if fault is None and outcome.status not in (0, 1, 2):
            fault = f"unexpected exit status {outcome.status}"
        if fault is None and outcome.status != 0 and not outcome.err.strip():
            fault = "a failure without a message"
        if fault is None and folder:
            left = sorted(os.listdir(folder))
            if "--like" in arguments:
                left = [name for name in left if not PALETTE_FILE_NAME.fullmatch(name)]
            if left != [os.path.basename(expected_output)]:
                fault = f"files left beside the output: {left}"
            else:
                with open(expected_output, "rb") as f:
                    written = f.read()
                dry = "--dry-run" in arguments
                if outcome.status != 0 or dry:
                    if written != b"OLD OUTPUT":
                        fault = "a failed run (or a dry run) changed the old output"
                elif written == b"OLD OUTPUT":
                    fault = "success reported, the output not written"
                elif check is not None:
                    fault = check(written)
        if fault is None and outcome.status == 0 and check is not None and not folder:
            fault = check(outcome.out)
        if fault:
            self.finding(f"{surface}: {fault}", command, outcome, [path, *inputs])

    def stream_pair(self, arguments, path, check, inputs=()):
        """tilconv with the file as standard input (`-`) and by name with `-O -`: both must fail
        alike, or write the same whole bytes to standard output; a failure writes nothing there.
        Runs in the file's folder, where a sprite finds its numbered palette file."""
        folder = os.path.dirname(path)
        limit = cost_limit_kb(self.args.peak_mb, [path, *inputs])
        outcomes = []
        for surface, command in (("tilconv -", [self.tilconv] + arguments + ["-"]),
                                 ("tilconv -O -", [self.tilconv] + arguments + ["-O", "-", path])):
            stdin = path if surface == "tilconv -" else None
            outcome = run_limited(command, self.args.timeout, env=self.san_env, cwd=folder,
                                  stdin_path=stdin)
            self.counts[surface] += 1
            fault = self.faults(outcome, limit)
            if fault is None and outcome.status not in (0, 1, 2):
                fault = f"unexpected exit status {outcome.status}"
            if fault is None and outcome.status != 0:
                if not outcome.err.strip():
                    fault = "a failure without a message"
                elif outcome.out_bytes:
                    fault = f"a failure that wrote {len(outcome.out_bytes)} bytes to standard output"
            if fault is None and outcome.status == 0:
                fault = check(outcome.out_bytes)
            if fault:
                self.finding(f"{surface}: {fault}", command, outcome, [path, *inputs])
                return
            outcomes.append((command, outcome))
        (_, a), (command, b) = outcomes
        if (a.status == 0) != (b.status == 0):
            self.finding(f"tilconv - and -O -: exit {a.status} from standard input, {b.status} "
                         "by name", command, b, [path, *inputs])
        elif without_original_name(a.out_bytes) != without_original_name(b.out_bytes):
            self.finding("tilconv - and -O -: other bytes from standard input than by name",
                         command, b, [path, *inputs])

    # Output checks: a whole file of its format.
    @staticmethod
    def whole_tga(data):
        if len(data) < 18:
            return "a TGA output shorter than its header"
        width, height = struct.unpack("<HH", data[12:16])
        if len(data) != 18 + 3 * width * height:
            return f"a TGA output of {len(data)} bytes for {width} x {height}"
        return None

    @staticmethod
    def whole_png(data):
        if not data.startswith(PNG_SIGNATURE) or not data.endswith(b"IEND\xaeB`\x82"):
            return "a PNG output that is not whole"
        return None

    def whole_til(self, data):
        path = os.path.join(self.work, "check.til")
        with open(path, "wb") as f:
            f.write(data)
        outcome = run_limited([self.tilconv, "-i", "--json", path], self.args.timeout,
                              env=self.san_env)
        self.counts["tilconv --info (outputs read back)"] += 1
        try:
            report = json.loads(outcome.out)
        except ValueError:
            return "a .til output that tilconv cannot report on"
        if not report.get("decodes") and "palette" not in str(report.get("decode_error")):
            return f"a .til output that does not decode: {report.get('decode_error')}"
        return None

    @staticmethod
    def json_lines(text):
        for line in text.splitlines():
            try:
                json.loads(line)
            except ValueError:
                return f"a --json line that is not JSON: {line[:200]}"
        return None

    def til_modes(self, path):
        out = os.path.join(self.work, "out")
        stem = os.path.splitext(os.path.basename(path))[0]
        align = self.rng.choice(("left", "offset", "right"))
        fmt = self.rng.choice(("tga", "png"))
        whole = self.whole_tga if fmt == "tga" else self.whole_png
        modes = [
            lambda: self.tilconv_run(["-q", "-a", align, "-o", out, path], path,
                                     os.path.join(out, stem + ".tga"), self.whole_tga),
            lambda: self.tilconv_run(["-q", "-f", "png", "-a", align, "-o", out, path]
                                     + (["--transparent"] if self.rng.random() < 0.5 else []),
                                     path, os.path.join(out, stem + ".png"), self.whole_png),
            lambda: self.tilconv_run(["-q", "-p", self.palette, "-o", out, path], path,
                                     os.path.join(out, stem + ".tga"), self.whole_tga),
            lambda: self.tilconv_run(["-i", path], path),
            lambda: self.tilconv_run(["-i", "--json", "-a", align, path], path,
                                     check=self.json_lines),
            lambda: self.tilconv_run(["--thumbnail", str(self.rng.choice((1, 16, 128))), path,
                                      os.path.join(out, "thumb.png")], path,
                                     os.path.join(out, "thumb.png"), self.whole_png),
            lambda: self.tilconv_run(["-q", "-f", fmt, "-a", align, "-O",
                                      os.path.join(out, "named." + fmt), path], path,
                                     os.path.join(out, "named." + fmt), whole, "tilconv -O"),
            lambda: self.stream_pair(["-q", "-f", fmt, "-a", align], path, whole),
            lambda: self.like_run(path),
            lambda: self.like_run(path),
        ]
        for mode in self.rng.sample(modes, 4):
            mode()

    def matching_picture(self, template):
        """A PNG of the size the template announces (so its unchanged rows are kept): tilconv's
        own export of it when it has one, else black pixels; None when that size is empty or
        larger than a campaign's run should write."""
        with open(template, "rb") as f:
            head = f.read(6)
        if len(head) < 6:
            return None
        width, height = struct.unpack("<HH", head[2:6])
        if width * height == 0 or width * height > 1 << 22:
            return None
        picture = os.path.join(self.work, "matching.png")
        if os.path.exists(picture):
            os.remove(picture)
        made = run_limited([self.tilconv, "-q", "-f", "png", "-p", self.palette, "-O", picture,
                            template], self.args.timeout, env=self.san_env)
        self.counts["tilconv -O (pictures for the import)"] += 1
        if made.status != 0 or not os.path.exists(picture):
            with open(picture, "wb") as f:
                f.write(png_of_size(width, height))
        return picture

    def like_run(self, template):
        out = os.path.join(self.work, "out")
        picture = None
        surface = "tilconv --like"
        if self.rng.random() < 0.5:
            picture = self.matching_picture(template)
            surface = "tilconv --like (picture of the original's size)"
        if picture is None:
            stem = os.path.splitext(os.path.basename(template))[0]
            picture = self.pictures.get(stem.replace("mut_", "").split("~")[0])
        if picture is None:
            picture = self.rng.choice(list(self.pictures.values()))
        extra = self.rng.choice(([], ["--dry-run"], ["--nearest"], ["--alpha-threshold", "128"]))
        align = self.rng.choice(("left", "offset", "right"))
        if self.rng.random() < 0.25 and "--dry-run" not in extra:
            self.stream_pair(["-q", "-f", "til", "--like", template, "-a", align] + extra,
                             picture, self.whole_til, inputs=[template])
            return
        target = os.path.join(out, os.path.splitext(os.path.basename(picture))[0] + ".til")
        self.tilconv_run(["-q", "-f", "til", "--like", template, "-a", align, "-o", out, picture]
                         + extra, template, target, self.whole_til, surface, inputs=[picture])

    def picture_modes(self, path):
        out = os.path.join(self.work, "out")
        stem = os.path.splitext(os.path.basename(path))[0]
        target = os.path.join(out, stem + ".til")
        for _ in range(2):
            options = []
            if self.rng.random() < 0.5:
                options.append("--nearest")
            if self.rng.random() < 0.5:
                options += ["--alpha-threshold", str(self.rng.randrange(1, 256))]
            if self.rng.random() < 0.2:
                options.append("--dry-run")
            if self.rng.random() < 0.3:
                template = os.path.join(self.args.samples,
                                        self.rng.choice(("landscape.til", "gem.til", "ball.til",
                                                         "gradient16.til")))
                arguments = ["-q", "-f", "til", "--like", template] + options
            else:
                kind = self.rng.choice(("paletted", "rgb565", "sprite", "sprite-spl"))
                arguments = ["-q", "-f", "til", "--kind", kind] + options
                if kind != "rgb565" and self.rng.random() < 0.7:
                    arguments += ["-p", self.palette]
                if kind == "sprite-spl":
                    arguments += ["--palette-number", "6"]
            if "--dry-run" not in options and self.rng.random() < 0.3:
                self.stream_pair(arguments, path, self.whole_til)
            else:
                self.tilconv_run(arguments + ["-o", out, path], path, target, self.whole_til,
                                 "tilconv -f til (import)")

    def plugin_batch(self, tils):
        """The plugins, the Python module and the web module over a batch of .til files (one
        process each way); a faulting batch is run again file by file to name the file."""
        if not tils:
            return
        limit = 4 << 30
        plugin_kb = self.args.peak_mb * 1024 + (BYTES_PER_PIXEL * MAX_PLUGIN_PIXELS >> 10)
        if self.gdk:
            driver, loader, sanitized = self.gdk
            self.batch([driver, loader], tils, self.san_env if sanitized else None,
                       None if sanitized else limit, "GdkPixbuf loader", plugin_kb)
        for reader, plugins in self.qt:
            env = dict(os.environ, QT_PLUGIN_PATH=plugins, QT_QPA_PLATFORM="offscreen")
            out = os.path.join(self.work, "qt-out")
            os.makedirs(out, exist_ok=True)
            for stream in ([], ["--stream"]):
                self.batch([reader] + stream + [out], tils, env, limit,
                           f"{os.path.basename(reader)} {' '.join(stream)}".strip(), plugin_kb)
        if self.python_path:
            env = dict(os.environ, PYTHONPATH=self.python_path)
            self.batch([self.args.python, "-c", PYTHON_PROBE], tils, env, limit, "Python module",
                       plugin_kb)
        if self.web:
            node, module = self.web
            # The module's memory never shrinks: a decode at the cap and its copies out.
            web_kb = self.args.peak_mb * 1024 + (16 * MAX_PLUGIN_PIXELS >> 10)
            self.batch([node, WEB_DRIVER, module, self.palette, self.good_til], tils, None, None,
                       "web module (Node)", web_kb)
        if self.gimp:
            # Kept until the batch runs: the mutated files are replaced every round.
            waiting = os.path.join(self.work, "gimp-waiting")
            os.makedirs(waiting, exist_ok=True)
            for path in tils:
                self.gimp_pending.append(shutil.copy(path, waiting))
            if len(self.gimp_pending) >= self.args.gimp_batch:
                self.gimp_run()

    def batch(self, command, files, env, address_space, name, limit_kb):
        outcome = run_limited(command + files, self.args.timeout * 4, env=env,
                              address_space=address_space)
        self.counts[name] += len(files)
        fault = self.faults(outcome, limit_kb)
        if fault is None and outcome.status != 0:
            fault = f"exit status {outcome.status}"
        if fault is None:
            return
        for path in files:
            one = run_limited(command + [path], self.args.timeout, env=env,
                              address_space=address_space)
            self.counts[name] += 1
            fault = self.faults(one, limit_kb)
            if fault is None and one.status != 0:
                fault = f"exit status {one.status}"
            if fault:
                self.finding(f"{name}: {fault}", command + [path], one, [path])
                return
        self.finding(f"{name}: {fault} (the batch only)", command + ["..."], outcome, files)

    def gimp_run(self):
        """One headless GIMP over the pending files (GIMP starts slowly): each is opened by the
        plug-in and, when it opens, exported again; every file must be reported on, and a
        crashed plug-in is a finding. A faulting batch is not split: its files are kept."""
        files, self.gimp_pending = self.gimp_pending, []
        if not files:
            return
        console, plugins = self.gimp
        work = tempfile.mkdtemp(prefix="gimp-", dir=self.work)
        kept = []
        for i, path in enumerate(files):
            kept.append(os.path.join(work, f"{i}.til"))
            shutil.move(path, kept[-1])
        shutil.copy(self.palette, work)
        report = os.path.join(work, "report.txt")
        forms = [GIMP_PRELUDE.replace("REPORT", scheme_text(report))]
        for path in kept:
            forms.append(f"(try {scheme_text(path)} {scheme_text(path + '.out.til')})")
        forms.append('(say "end")')
        script = os.path.join(work, "batch.scm")
        with open(script, "w") as f:
            f.write("\n".join(forms))
        gimprc = os.path.join(work, "gimprc")
        with open(gimprc, "w") as f:
            f.write(f'(plug-in-path "${{gimp_plug_in_dir}}/plug-ins:{plugins}")\n')
        env = dict(os.environ, GIMP2_DIRECTORY=os.path.join(work, "profile"),
                   HOME=os.path.join(work, "home"))
        env.pop("DISPLAY", None)
        command = [console, "-i", "-d", "-f", f"--gimprc={gimprc}", "-b",
                   f"(load {scheme_text(script)})", "-b", "(gimp-quit 0)"]
        outcome = run_limited(command, 120 + 10 * len(files), env=env)
        self.counts[GIMP_SURFACE] += len(files)
        limit = self.args.peak_mb * 1024 + (16 * MAX_PLUGIN_PIXELS >> 10)
        fault = self.faults(outcome, 1 << 40)  # GIMP's own processes: the plug-in is a child
        text = outcome.out + outcome.err
        if fault is None:
            for word in ("crashed", "Segmentation fault", "terminated", "wire read"):
                if word in text:
                    fault = f"the plug-in {word}"
                    break
        lines = open(report).read().splitlines() if os.path.exists(report) else []
        if fault is None and (not lines or lines[-1] != "end"):
            fault = f"GIMP reported on {max(len(lines), 0)} of {len(files)} files"
        if fault is None and outcome.peak_kb > limit:
            fault = f"peak {outcome.peak_kb // 1024} MiB over {limit // 1024} MiB"
        if fault:
            self.finding(f"GIMP plug-in: {fault}", command, outcome, kept + [script])
        shutil.rmtree(work, ignore_errors=True)

    def run(self):
        end = time.monotonic() + 60 * self.args.minutes
        others = [data for _, data in self.seeds]
        mutated = os.path.join(self.work, "mutated")
        serial = 0
        while time.monotonic() < end:
            shutil.rmtree(mutated, ignore_errors=True)
            os.makedirs(mutated)
            shutil.copy(self.palette, mutated)
            tils = []
            for _ in range(12):
                if time.monotonic() >= end:
                    break
                name, data = self.rng.choice(self.seeds)
                kind = kind_of(name, data)
                data = mutate(self.rng, kind, data, others)
                for _ in range(self.rng.randrange(0, 3)):
                    data = mutate(self.rng, kind, data, others)
                serial += 1
                stem, extension = os.path.splitext(name)
                if kind == "spl":
                    extension = ".til"  # a palette file read as a picture
                path = os.path.join(mutated, f"mut_{stem}~{serial}{extension}")
                with open(path, "wb") as f:
                    f.write(data)
                self.files += 1
                try:
                    if kind in ("png", "tga"):
                        self.picture_modes(path)
                    else:
                        self.til_modes(path)
                        tils.append(path)
                except OSError as error:
                    # The campaign's own trouble (a full disk, say) is said, not counted.
                    print(f"hostile: cannot run {path}: {error}", flush=True)
            if time.monotonic() < end:
                self.plugin_batch(tils)
        if self.gimp and not self.counts[GIMP_SURFACE]:
            self.gimp_run()  # a campaign too short for a whole batch drives GIMP once all the same
        shutil.rmtree(self.work, ignore_errors=True)
        return self.report()

    def report(self):
        print("hostile: surfaces driven (runs):", flush=True)
        for surface, count in sorted(self.counts.items()):
            print(f"  {surface}: {count}")
        for part, why in self.missing:
            print(f"  NOT DRIVEN: {part}: {why}")
        failed = bool(self.findings) or (self.args.require_all and self.missing)
        print(f"hostile: {sum(self.counts.values())} runs over {self.files} files in "
              f"{self.args.minutes} min: {len(self.findings)} findings"
              + (f", {len(self.missing)} parts not driven" if self.missing else ""), flush=True)
        return 1 if failed else 0


# Palette files tilconv copies beside a --like output (the original's numbered palette file).
PALETTE_FILE_NAME = re.compile(r"-?[0-9]+\.spl")

GIMP_SURFACE = "GIMP plug-in (headless)"

WEB_DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hostile_web.mjs")


def scheme_text(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


# Script-Fu for one GIMP run: (try FILE OUT) opens FILE with the plug-in and exports it to OUT,
# and says in REPORT whether each step worked; a failing step is caught, so every file is tried.
GIMP_PRELUDE = """
(define report (open-output-file REPORT))
(define (note-error . x) (apply throw x))
(set! *error-hook* note-error)
(define (say . items) (for-each (lambda (i) (display i report)) items) (newline report))
(define (try path out)
  (let ((r (catch 'failed
             (let ((img (car (file-til-load RUN-NONINTERACTIVE path path))))
               (catch 'failed
                 (file-til-save RUN-NONINTERACTIVE img
                                (car (gimp-image-get-active-drawable img)) out out))
               (gimp-image-delete img)
               'opened))))
    (say (if (eq? r 'failed) "refused\t" "opened\t") path)))
"""


# Reads each file given through the Python module: by name, from its bytes, through Pillow by name
# and as an unnamed file object, and as the template of a picture of the size its header announces.
# Failures must be the package's exceptions (or OSError, ValueError); anything else escapes.
PYTHON_PROBE = r"""
import io, sys
import quorvex_til
from PIL import Image
expected = (quorvex_til.TilError, OSError, ValueError)
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    for way in ("name", "bytes", "pillow", "pillow-stream", "template"):
        try:
            if way == "name":
                quorvex_til.open(path)
            elif way == "bytes":
                quorvex_til.open(data, palette=path.rsplit("/", 1)[0] + "/7.spl")
            elif way == "pillow":
                with Image.open(path) as im:
                    im.load()
            elif way == "pillow-stream":
                with Image.open(io.BytesIO(data), formats=["QUORVEX_TIL"]) as im:
                    im.load()
            else:
                header = quorvex_til.read_header(data)
                width, height = header.size
                if width * height <= 1 << 22:
                    quorvex_til.encode(Image.new("RGB", (width, height)), template=data,
                                       nearest=True)
        except expected:
            pass
        except Image.DecompressionBombError:
            pass  # Pillow's own refusal of a picture it finds too large
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--san", required=True, help="the sanitizer build folder")
    parser.add_argument("--build", required=True, help="the normal build folder")
    parser.add_argument("--samples", required=True)
    parser.add_argument("--minutes", type=float, default=30)
    parser.add_argument("--out", default="build-hostile")
    parser.add_argument("--peak-mb", type=int, default=512)
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--python", default="/usr/bin/python3",
                        help="the Python the module was built for")
    parser.add_argument("--web-module", default="build-web/quorvex-til.js",
                        help="the web module (make web-module), run under Node")
    parser.add_argument("--gimp-console", default="gimp-console-2.10")
    parser.add_argument("--gimp-batch", type=int, default=48,
                        help="mutants per GIMP run (GIMP starts slowly)")
    parser.add_argument("--require-all", action="store_true",
                        help="fail when a part is not there to drive (it is named either way)")
    args = parser.parse_args()
    if args.seed is None:
        args.seed = random.randrange(1 << 30)
    print(f"hostile: seed {args.seed}, {args.minutes} min, every run within {args.peak_mb} MiB "
          "beyond what its input may cost", flush=True)
    return Campaign(args).run()


if __name__ == "__main__":
    sys.exit(main())
