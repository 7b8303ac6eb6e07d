#!/usr/bin/env python3
"""Thumbnails of .til files made by a real thumbnail service: tumbler, as Thunar uses it.

    tumbler_test.py BUILD_DIR SOURCE_DIR

Installs the build into a temporary DESTDIR (the tilconv program, the thumbnailer entry and the
MIME package, whose database update-mime-database makes there) and starts, on a private D-Bus
session bus, tumbler's daemon with that installation first in its PATH and XDG_DATA_DIRS and a
private HOME and XDG_CACHE_HOME. Then asks it, through
org.freedesktop.thumbnails.Thumbnailer1.Queue as a file manager does, for the thumbnails of a
paletted, a 16-bit and a sprite file (its palette file beside it): each appears in the thumbnail
cache and holds the pixels of `tilconv --thumbnail` (the area-averaged downscale of tilconv's TGA).
A hostile file gives an Error signal, and the service keeps running: a later request succeeds.

tumbler makes the output file itself, runs the thumbnailer's command and reads the PNG through
the descriptor it still holds, so this is what shows whether the thumbnailer writes into that very
file. The GIO content type of each file comes from the installed MIME package, as a file manager
gets it.

Python's standard library, gdbus, dbus-monitor and gio only; runs on the tests' harness
(tests/support/harness.py). Every process it starts is stopped at the end; every wait is bounded.
"""

import argparse

import glob
import hashlib
import os
import queue
import re
import shutil
import struct
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import harness  # noqa: E402

BUS_NAME = "org.freedesktop.thumbnails.Thumbnailer1"
OBJECT_PATH = "/org/freedesktop/thumbnails/Thumbnailer1"
TIL_TYPE = "image/x-quorvex-til"
FLAVOR = "normal"
FLAVOR_SIZE = 128
WAIT_SECONDS = 60

# A private session bus that starts no service by itself: the only thumbnailer on it is the
# daemon this test starts, with this test's environment.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

run = harness.run


# --- PNG and TGA pictures, as lists of (r, g, b) rows --------------------------------------------

def read_png(path):
    """Width, height and RGBA rows of an 8-bit, non-interlaced RGB, RGBA or indexed PNG (alpha
    255 where the file has none)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header, palette, alpha = 8, b"", None, b"", b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"PLTE":
            palette = body
        elif kind == b"tRNS":
            alpha = body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 3, 6) or interlace != 0:
        raise ValueError(f"PNG of depth {depth}, colour type {colour}, interlace {interlace}")
    bpp = {2: 3, 3: 1, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        if colour == 3:
            rows.append([tuple(palette[3 * i:3 * i + 3]) + (alpha[i] if i < len(alpha) else 255,)
                         for i in line])
        else:
            rows.append([tuple(line[x * bpp:x * bpp + 3]) +
                         ((line[x * bpp + 3],) if bpp == 4 else (255,)) for x in range(width)])
        previous = line
    return width, height, rows


def read_tga(path):
    """Width, height and RGB rows of tilconv's TGA (24-bit, top row first)."""
    with open(path, "rb") as f:
        data = f.read()
    width, height = struct.unpack("<HH", data[12:16])
    pixels = data[18:]
    return width, height, [[(pixels[3 * (y * width + x) + 2], pixels[3 * (y * width + x) + 1],
                             pixels[3 * (y * width + x)]) for x in range(width)]
                           for y in range(height)]


def area_downscale(width, height, rows, limit, alpha=None):
    """The picture fitted into limit x limit, each pixel the area-weighted average of the source.
    With `alpha` (rows of 0 or 255), RGBA: the average alpha, and the colours of the opaque
    pixels alone, each weighted by its area."""
    longer = max(width, height)
    if longer <= limit:
        if alpha is None:
            return width, height, rows
        return width, height, [[p + (a,) if a else (0, 0, 0, 0) for p, a in zip(r, ra)]
                               for r, ra in zip(rows, alpha)]

    def fitted(side):
        return max(1, (2 * side * limit + longer) // (2 * longer))

    w, h = (limit, fitted(height)) if width >= height else (fitted(width), limit)

    def weights(source, target):
        # For each target cell: (source index, overlap) in units of 1 / target of a source cell.
        out = []
        for o in range(target):
            lo, hi = o * source, (o + 1) * source
            out.append([(s, min((s + 1) * target, hi) - max(s * target, lo))
                        for s in range(lo // target, min(source, (hi + target - 1) // target))
                        if min((s + 1) * target, hi) > max(s * target, lo)])
        return out

    wx, wy = weights(width, w), weights(height, h)
    total = width * height
    result = []
    for oy in range(h):
        line = []
        for ox in range(w):
            sums = [0, 0, 0]
            weight = 0
            for sy, dy in wy[oy]:
                row = rows[sy]
                for sx, dx in wx[ox]:
                    if alpha is not None and alpha[sy][sx] == 0:
                        continue
                    weight += dx * dy
                    pixel = row[sx]
                    for c in range(3):
                        sums[c] += pixel[c] * dx * dy
            if alpha is None:
                line.append(tuple((2 * s + total) // (2 * total) for s in sums))
            else:
                line.append(tuple((2 * s + weight) // (2 * weight) if weight else 0 for s in sums)
                            + ((2 * 255 * weight + total) // (2 * total),))
        result.append(line)
    return w, h, result


def largest_difference(a, b):
    """Over every channel both pictures have (RGB against RGBA: the colours)."""
    return max(abs(p - q) for ra, rb in zip(a, b) for pa, pb in zip(ra, rb) for p, q in zip(pa, pb))


# --- the service ---------------------------------------------------------------------------------

class Processes:
    """The processes this test starts, each stopped at the end by its own id."""

    def __init__(self):
        self.started = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        self.started.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=10)
            for pipe in (process.stdin, process.stdout, process.stderr):
                if pipe is not None:
                    pipe.close()


class SignalWatch:
    """The thumbnailer's signals, read from `dbus-monitor` in a thread of their own.

    tumbler sends its signals to the connection that queued the request alone, so they are
    watched as the bus's monitor sees them, not as a subscriber would."""

    HEADER = re.compile(r"^signal .*interface=" + re.escape(BUS_NAME) +
                        r"; member=(Started|Ready|Error|Finished)$")

    def __init__(self, processes, env):
        self.events = queue.Queue()
        self.monitor = processes.start(
            ["dbus-monitor", "--session", f"interface='{BUS_NAME}'"], env=env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.ready = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()
        # The monitor's own connection loses its name once it has become the bus's monitor.
        self.ready.wait(WAIT_SECONDS)

    def _read(self):
        name, body = None, []
        for line in self.monitor.stdout:
            if line.startswith((" ", "\t")):
                body.append(line.strip())
                # Started and Finished carry the handle alone; nothing follows Finished until
                # the next request, so they are passed on at once.
                if name in ("Started", "Finished"):
                    self._emit(name, body)
                    name, body = None, []
                continue
            self._emit(name, body)
            name, body = None, []
            if "member=NameLost" in line:
                self.ready.set()
            match = self.HEADER.match(line.strip())
            if match:
                name = match.group(1)
        self._emit(name, body)

    def _emit(self, name, body):
        # The first argument of every signal is the request's handle.
        if name and body and body[0].startswith("uint32 "):
            self.events.put((name, int(body[0].split()[1]), "\n".join(body[1:])))

    def until_finished(self, handle):
        """The (signal, rest of its arguments) pairs of request `handle`, up to its Finished."""
        seen = []
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            try:
                name, number, rest = self.events.get(timeout=1)
            except queue.Empty:
                continue
            if number != handle:
                continue
            seen.append((name, rest))
            if name == "Finished":
                return seen
        seen.append(("timeout", f"no Finished signal within {WAIT_SECONDS} s"))
        return seen

def wait_for_name(env):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        result = run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                      "--object-path", "/org/freedesktop/DBus", "--method",
                      "org.freedesktop.DBus.NameHasOwner", BUS_NAME], env=env, timeout=30)
        if "true" in result.stdout:
            return True
        time.sleep(0.2)
    return False


def queue_request(env, uri, mime):
    result = run(["gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path", OBJECT_PATH,
                  "--method", f"{BUS_NAME}.Queue", f"['{uri}']", f"['{mime}']", FLAVOR, "default",
                  "0"], env=env, timeout=30)
    match = re.search(r"uint32 (\d+)", result.stdout)
    return int(match.group(1)) if match else None, result.stdout + result.stderr


def content_type(env, path):
    result = run(["gio", "info", "-a", "standard::content-type", path], env=env, timeout=30)
    match = re.search(r"standard::content-type: (\S+)", result.stdout)
    return match.group(1) if match else ""


def cached_thumbnail(cache, uri):
    return os.path.join(cache, "thumbnails", FLAVOR, hashlib.md5(uri.encode()).hexdigest() + ".png")


# --- the test ------------------------------------------------------------------------------------

def find_tumbler():
    daemons = glob.glob("/usr/lib/*/tumbler-1/tumblerd") + glob.glob("/usr/lib/tumbler-1/tumblerd")
    plugins = glob.glob("/usr/lib/*/tumbler-1/plugins/tumbler-desktop-thumbnailer.so")
    return (daemons[0] if daemons else None), bool(plugins)


def hostile_header():
    # type 1, 65535 x 65535, 8-bit indices: a 26-byte file that announces four gigapixels.
    header = bytearray(26)
    struct.pack_into("<HHH", header, 0, 1, 65535, 65535)
    header[16] = 1
    return bytes(header)


class Tumbler(unittest.TestCase):

    def request_and_check(self, env, watch, cache, tilconv, work, path, what, processes):
        uri = "file://" + urllib.parse.quote(path)
        mime = content_type(env, path)
        with self.subTest(f"{what}: gio types it {TIL_TYPE}"):
            self.assertTrue(mime == TIL_TYPE, mime)
        handle, answer = queue_request(env, uri, mime or TIL_TYPE)
        with self.subTest(f"{what}: Queue answers a handle"):
            self.assertTrue(handle is not None, answer)
        if handle is None:
            return
        signals = watch.until_finished(handle)
        names = [name for name, _ in signals]
        with self.subTest(f"{what}: Ready, no Error, then Finished"):
            self.assertTrue("Ready" in names and "Error" not in names and names[-1] == "Finished",
                            repr(signals))
        thumbnail = cached_thumbnail(cache, uri)
        with self.subTest(f"{what}: the thumbnail is in the cache"):
            self.assertTrue(os.path.isfile(thumbnail), thumbnail)
        if not os.path.isfile(thumbnail):
            return
        try:
            got = read_png(thumbnail)
        except (ValueError, zlib.error, struct.error, TypeError) as error:
            with self.subTest(f"{what}: the cached thumbnail is a PNG"):
                self.assertTrue(False, str(error))
            return
        expected_png = os.path.join(work, os.path.basename(path) + ".expected.png")
        result = run([tilconv, "--thumbnail", str(FLAVOR_SIZE), path, expected_png])
        with self.subTest(f"{what}: tilconv --thumbnail of it"):
            self.assertTrue(result.returncode == 0, result.stderr)
        if result.returncode == 0:
            expected = read_png(expected_png)
            with self.subTest(f"{what}: the cached thumbnail has the pixels of "
                              f"tilconv --thumbnail"):
                self.assertTrue(got == expected,
                                f"{got[0]} x {got[1]} against {expected[0]} x {expected[1]}")
        # And it is the picture itself: tilconv's full-size TGA, area-averaged to the same size,
        # with a sprite's uncovered cells transparent as --transparent makes them.
        result = run([tilconv, "-o", work, path])
        stem = os.path.splitext(os.path.basename(path))[0]
        tga = os.path.join(work, stem + ".tga")
        transparent = os.path.join(work, "transparent")
        run([tilconv, "-f", "png", "--transparent", "-o", transparent, path])
        alpha = [[p[3] for p in row]
                 for row in read_png(os.path.join(transparent, stem + ".png"))[2]]
        if all(a == 255 for row in alpha for a in row):
            alpha = None
        if result.returncode == 0 and os.path.isfile(tga):
            w, h, rows = area_downscale(*read_tga(tga), FLAVOR_SIZE, alpha)
            same_size = (w, h) == got[:2]
            with self.subTest(f"{what}: shows tilconv's picture downscaled to {w} x {h}"):
                self.assertTrue(same_size and largest_difference(rows, got[2]) <= 1,
                                f"size {got[0]} x {got[1]}" if not same_size else
                                f"differs by up to {largest_difference(rows, got[2])}")
        else:
            with self.subTest(f"{what}: tilconv converts it"):
                self.assertTrue(False, result.stderr)
        with self.subTest(f"{what}: the service still runs"):
            self.assertTrue(all(p.poll() is None for p in processes.started))

    def test_thumbnails(self):
        build, source = os.path.abspath(harness.args.build), os.path.abspath(harness.args.source)
        tumblerd, desktop_plugin = find_tumbler()
        with self.subTest("tumbler's daemon is installed (Debian package tumbler)"):
            self.assertTrue(tumblerd is not None)
        with self.subTest("tumbler's desktop-thumbnailer plugin is installed"):
            self.assertTrue(desktop_plugin)
        for tool in ("dbus-daemon", "dbus-monitor", "gdbus", "gio", "update-mime-database"):
            with self.subTest(f"{tool} is installed"):
                self.assertTrue(shutil.which(tool) is not None)
        if tumblerd is None or not desktop_plugin or not all(
                shutil.which(tool) for tool in
                ("dbus-daemon", "dbus-monitor", "gdbus", "gio", "update-mime-database")):
            self.fail("tumbler and the D-Bus and MIME tools are needed")

        processes = Processes()
        work = harness.work_folder("tumbler-test-")
        unittest.addModuleCleanup(processes.stop_all)
        try:
            destdir = os.path.join(work, "root")
            result = run(["cmake", "--install", build, "--prefix", "/usr"],
                         env=dict(os.environ, DESTDIR=destdir), timeout=300)
            with self.subTest("cmake --install into a DESTDIR"):
                self.assertTrue(result.returncode == 0, result.stderr)
            usr = os.path.join(destdir, "usr")
            result = run(["update-mime-database", os.path.join(usr, "share/mime")])
            with self.subTest("update-mime-database there"):
                self.assertTrue(result.returncode == 0, result.stderr)

            home, cache = os.path.join(work, "home"), os.path.join(work, "cache")
            config, data_home = os.path.join(work, "config"), os.path.join(work, "data-home")
            bus_folder = os.path.join(work, "bus")
            for folder in (home, cache, config, data_home, bus_folder):
                os.makedirs(folder)
            env = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                "XDG_CURRENT_DESKTOP", "XDG_RUNTIME_DIR")}
            env.update(HOME=home, XDG_CACHE_HOME=cache, XDG_CONFIG_HOME=config,
                       XDG_DATA_HOME=data_home,
                       XDG_DATA_DIRS=os.path.join(usr, "share") + ":/usr/share",
                       PATH=os.path.join(usr, "bin") + ":" + os.environ.get("PATH", ""))

            bus_config = os.path.join(work, "bus.conf")
            with open(bus_config, "w") as f:
                f.write(BUS_CONFIG.format(folder=bus_folder))
            bus = processes.start(["dbus-daemon", "--config-file", bus_config, "--nofork",
                                   "--print-address=1"], env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
            address = bus.stdout.readline().strip()
            with self.subTest("a private session bus"):
                self.assertTrue(address.startswith("unix:"), address)
            env["DBUS_SESSION_BUS_ADDRESS"] = address
            daemon_log = open(os.path.join(work, "tumblerd.log"), "w")
            # Its debug messages name each thumbnailer it registers, for the log of a failure.
            processes.start([tumblerd], env=dict(env, G_MESSAGES_DEBUG="all"), stdout=daemon_log,
                            stderr=subprocess.STDOUT)
            with self.subTest("tumblerd takes its name on the bus"):
                self.assertTrue(wait_for_name(env))
            watch = SignalWatch(processes, env)
            with self.subTest("the signals are watched"):
                self.assertTrue(watch.ready.is_set())

            files = os.path.join(work, "files")
            os.makedirs(files)
            for name in ("landscape.til", "gradient16.til", "ball.til", "7.spl", "gem.til"):
                shutil.copy(os.path.join(source, "samples", name), files)
            tilconv = os.path.join(usr, "bin/tilconv")
            expected = os.path.join(work, "expected")
            os.makedirs(expected)
            for name, what in (("landscape.til", "paletted landscape.til"),
                               ("gradient16.til", "16-bit gradient16.til"),
                               ("ball.til", "sprite ball.til with 7.spl beside it")):
                self.request_and_check(env, watch, cache, tilconv, expected,
                                       os.path.join(files, name), what, processes)

            hostile = os.path.join(files, "hostile.til")
            with open(hostile, "wb") as f:
                f.write(hostile_header())
            uri = "file://" + urllib.parse.quote(hostile)
            handle, answer = queue_request(env, uri, TIL_TYPE)
            signals = watch.until_finished(handle) if handle is not None else []
            errors = [rest for name, rest in signals if name == "Error"]
            with self.subTest("hostile.til: an Error signal for its URI, then Finished"):
                self.assertTrue(any(uri in rest for rest in errors), repr(signals) + answer)
                self.assertEqual(signals[-1][0], "Finished", repr(signals) + answer)
            with self.subTest("hostile.til: no thumbnail"):
                self.assertTrue(not os.path.exists(cached_thumbnail(cache, uri)))
            # The service is still there and still makes thumbnails.
            self.request_and_check(env, watch, cache, tilconv, expected,
                                   os.path.join(files, "gem.til"),
                                   "gem.til after the hostile file", processes)
            daemon_log.close()
        finally:
            processes.stop_all()
            # For the log of a failure (ctest shows the output of failed tests only).
            if os.path.isfile(os.path.join(work, "tumblerd.log")):
                with open(os.path.join(work, "tumblerd.log")) as f:
                    print("tumblerd said:\n" + f.read()[-4000:], flush=True)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="Thumbnails of .til files made by tumbler.")
    parser.add_argument("build")
    parser.add_argument("source")
    harness.main(parser)
