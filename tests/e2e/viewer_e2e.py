#!/usr/bin/env python3
"""The viewer as a person uses it, in a real X server.

    viewer_e2e.py TILVIEWER TILCONV SAMPLES_DIR

Starts Xvfb on a free display and the real tilviewer on it, and drives it with xdotool through
its menu bar, its file dialogs, its buttons and its keys. What the window shows is read back
from the screen and compared, pixel for pixel, with the TGA files that tilconv writes for the
same samples; the files that "Save..." writes are compared with them byte for byte.

Needs Xvfb, xdotool and ImageMagick's import and identify (scripts/install-deps.sh installs
them). Python's standard library only, but for x_helper.py beside it (python3-xlib), which drops
files on the window through XDND and reads the clipboard, and tooltip_listener.py (python3-gi
with gir1.2-atspi-2.0), which reads the tooltips shown from the accessibility tree on a private
session bus, as a screen reader would. Runs on the tests' harness (tests/support/harness.py).
"""

import argparse
import ctypes
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import harness  # noqa: E402

TITLE = "Quorvex til viewer v 1.0 beta"
SCREEN_SIZE = (1280, 1024)
VIEW_AT = 10  # the view's top-left corner, in client coordinates
VIEW_W, VIEW_H = 600, 480
# Centres of the "<", "x" and ">" buttons as fractions of the client area: the window template
# places them at dialog units (321 + 7.5, 307 + 7), (339 + 7.5, ...), (357 + 7.5, ...) of a
# 415 x 330 client area, and dialog units scale linearly to pixels.
BUTTON_CENTRES = {"<": (328.5 / 415, 314 / 330), "x": (346.5 / 415, 314 / 330),
                  ">": (364.5 / 415, 314 / 330)}
ALIGN_NAMES = {"<": "left", "x": "offset", ">": "right"}
# Centres of the read-only fields, likewise: the template places them at dialog units
# (6, 310, 90 x 13), (97, ...), (191, 310, 39 x 13), (233, ...), (276, ...).
FIELD_CENTRES = {"file": (51 / 415, 316.5 / 330), "palette": (142 / 415, 316.5 / 330),
                 "imgX": (210.5 / 415, 316.5 / 330), "imgY": (252.5 / 415, 316.5 / 330),
                 "type": (295.5 / 415, 316.5 / 330)}
X_HELPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "x_helper.py")
TOOLTIP_LISTENER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooltip_listener.py")
# Menu bar positions (menu, item): "file", "Info", "pall", "About" from the left.
OPEN, SAVE, EXIT, SET_PALL = (0, 0), (0, 1), (0, 2), (2, 0)

WINDOW_TIMEOUT = 20.0  # a window appearing or going away
VIEW_TIMEOUT = 10.0  # the view showing what it should


class Failure(AssertionError):
    """What the viewer shows or does is not what it should."""


def log(text):
    print(text, flush=True)


def wait_until(what, timeout, probe, interval=0.05):
    """Calls probe until it returns something other than None; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value is not None:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def die_with_parent():
    """Runs in a child before exec: the child gets SIGTERM when this script dies, however."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass


# ---------------------------------------------------------------------------------------------
# Pictures: RGB bytes, top row first


class Picture:
    def __init__(self, width, height, rgb):
        if len(rgb) != width * height * 3:
            raise ValueError("picture data does not fit its size")
        self.width = width
        self.height = height
        self.rgb = bytes(rgb)

    def row(self, y, x=0, count=None):
        count = self.width - x if count is None else count
        start = (y * self.width + x) * 3
        return self.rgb[start:start + count * 3]

    def pixel(self, x, y):
        return tuple(self.row(y, x, 1))

    def size(self):
        return self.width, self.height

    def crop(self, x, y, width, height):
        if x < 0 or y < 0 or x + width > self.width or y + height > self.height:
            raise Failure(f"area {width}x{height}+{x}+{y} lies outside the "
                          f"{self.width}x{self.height} screen")
        return Picture(width, height, b"".join(self.row(y + r, x, width) for r in range(height)))


def read_tga(path):
    """An uncompressed 24-bit TGA file, top row first, as tilconv and "Save..." write it."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 18:
        raise Failure(f"{path}: {len(data)} bytes, shorter than a TGA header")
    id_length, colour_map_type, image_type = data[0], data[1], data[2]
    width, height = struct.unpack_from("<HH", data, 12)
    depth, descriptor = data[16], data[17]
    if colour_map_type != 0 or image_type != 2 or depth != 24 or not descriptor & 0x20:
        raise Failure(f"{path}: not an uncompressed top-first 24-bit TGA file")
    start = 18 + id_length
    bgr = data[start:start + width * height * 3]
    if len(bgr) != width * height * 3:
        raise Failure(f"{path}: {len(bgr)} pixel bytes for {width}x{height}")
    rgb = bytearray(len(bgr))
    rgb[0::3] = bgr[2::3]
    rgb[1::3] = bgr[1::3]
    rgb[2::3] = bgr[0::3]
    return Picture(width, height, rgb)


def read_ppm(data):
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    if match is None:
        raise Failure("the screenshot is not a PPM picture")
    width, height, maxval = (int(v) for v in match.groups())
    if maxval != 255:
        raise Failure(f"the screenshot has {maxval} levels a channel, not 255")
    return Picture(width, height, data[match.end():match.end() + width * height * 3])


def view_of(picture):
    """What the 600 x 480 view shows of a picture: 1:1 from the top-left corner, black around
    it, for pictures narrower than 600 pixels; the whole picture scaled into the view, each view
    pixel taking the picture pixel under its centre, otherwise."""
    black = bytes(3)
    rows = []
    if picture.width < VIEW_W:
        shown = picture.width
        for y in range(VIEW_H):
            if y < picture.height:
                rows.append(picture.row(y, 0, shown) + black * (VIEW_W - shown))
            else:
                rows.append(black * VIEW_W)
    else:
        columns = [(2 * x + 1) * picture.width // (2 * VIEW_W) for x in range(VIEW_W)]
        for y in range(VIEW_H):
            source_y = (2 * y + 1) * picture.height // (2 * VIEW_H)
            source = picture.row(source_y)
            rows.append(b"".join(source[c * 3:c * 3 + 3] for c in columns))
    return Picture(VIEW_W, VIEW_H, b"".join(rows))


class ExpectedView:
    """The view a picture gives. A row-record picture leaves the pixels that no row covers as
    the new surface was made, black, where its TGA file holds the colour of palette entry 0; so
    where `zero_mask` (the picture drawn with a palette whose entry 0 alone is black) shows
    index 0, the view may show black as well as the file's colour."""

    def __init__(self, picture, zero_mask=None):
        self.exact = view_of(picture)
        if zero_mask is None:
            self.blanked = self.exact
            return
        if (zero_mask.width, zero_mask.height) != (picture.width, picture.height):
            raise Failure("the index-0 mask does not fit the picture")
        mask = view_of(zero_mask).rgb
        blanked = bytearray(self.exact.rgb)
        for i in range(0, len(blanked), 3):
            if mask[i:i + 3] == b"\0\0\0":
                blanked[i:i + 3] = b"\0\0\0"
        self.blanked = Picture(VIEW_W, VIEW_H, blanked)

    def matches(self, shown):
        return shown.rgb in (self.exact.rgb, self.blanked.rgb) or not self.mismatches(shown, 0)[0]

    def mismatches(self, shown, limit=4):
        """Number of pixels that show neither allowed colour, and a few of them, described."""
        count = 0
        samples = []
        for y in range(VIEW_H):
            got = shown.row(y)
            exact, blanked = self.exact.row(y), self.blanked.row(y)
            if got == exact or got == blanked:
                continue
            for x in range(0, VIEW_W * 3, 3):
                pixel = got[x:x + 3]
                if pixel != exact[x:x + 3] and pixel != blanked[x:x + 3]:
                    count += 1
                    if limit == 0:
                        return count, samples
                    if len(samples) < limit:
                        samples.append(f"({x // 3},{y}) expected #{exact[x:x + 3].hex()} "
                                       f"got #{pixel.hex()}")
        return count, samples


# ---------------------------------------------------------------------------------------------
# The X server and the viewer


def run(args, env=None, timeout=30, check=True):
    """The harness's run, output in bytes; a failed program is a Failure."""
    try:
        return harness.run(args, env=env, timeout=timeout, text=False, check=check)
    except harness.ProgramFailed as error:
        raise Failure(str(error)) from None


class XServer:
    # Each end-to-end script that ctest may run at the same time as another takes its own range
    # of display numbers, so two scripts never settle on one server.
    def __init__(self, workdir, screen_size=SCREEN_SIZE, displays=range(90, 121)):
        self.screen_size = screen_size
        self.displays = displays
        self.process = None
        self.display = None
        self.env = None
        self.workdir = workdir

    def start(self):
        for number in self.displays:
            if (os.path.exists(f"/tmp/.X11-unix/X{number}") or
                    os.path.exists(f"/tmp/.X{number}-lock")):
                continue
            log_path = os.path.join(self.workdir, f"xvfb-{number}.log")
            with open(log_path, "wb") as log_file:
                process = subprocess.Popen(
                    # -noreset: the server must not reset between two viewers, when it has no
                    # client for a moment.
                    ["Xvfb", f":{number}", "-nolisten", "tcp", "-noreset", "-screen", "0",
                     f"{self.screen_size[0]}x{self.screen_size[1]}x24"],
                    stdout=log_file, stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
            env = dict(os.environ, DISPLAY=f":{number}")
            deadline = time.monotonic() + 10
            while process.poll() is None and time.monotonic() < deadline:
                probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=env,
                                       capture_output=True)
                if probe.returncode == 0:
                    self.process, self.display, self.env = process, f":{number}", env
                    return
                time.sleep(0.05)
            # Another server took the display first, or this one did not come up: next one.
            stop(process)
        first, last = self.displays[0], self.displays[-1]
        raise Failure(f"no free display from :{first} to :{last} for Xvfb")

    def stop(self):
        stop(self.process)
        self.process = None


class TooltipWitness:
    """A private session bus with its accessibility bus, and a listener on it that writes down
    every tooltip an application on it shows (tooltip_listener.py), one a line in `log`."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.log = os.path.join(workdir, "tooltips.txt")
        self.bus = None
        self.listener = None
        self.address = None
        self.bus_log = None

    def start(self):
        self.bus_log = bus_log = open(os.path.join(self.workdir, "session-bus.log"), "wb")
        # The bus and what it starts (the accessibility bus and its registry) write to a file of
        # their own, never to the test's output.
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=bus_log,
                                    stdin=subprocess.DEVNULL, preexec_fn=die_with_parent)
        self.address = self.bus.stdout.readline().decode().strip()
        if not self.address:
            raise Failure("dbus-daemon gave no session bus address")
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.listener = subprocess.Popen([gi_python(), TOOLTIP_LISTENER, self.log], env=env,
                                         stdout=subprocess.PIPE, stderr=bus_log,
                                         stdin=subprocess.DEVNULL, preexec_fn=die_with_parent)
        if self.listener.stdout.readline().decode().strip() != "ready":
            raise Failure("the tooltip listener did not start; see session-bus.log")

    def env(self):
        """What an application needs to publish its accessibility tree on this bus."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def tooltips(self):
        try:
            with open(self.log, encoding="utf-8") as f:
                return f.read().splitlines()
        except OSError:
            return []

    def stop(self):
        stop(self.listener)
        stop(self.bus)
        for stream in (self.listener and self.listener.stdout, self.bus and self.bus.stdout,
                       self.bus_log):
            if stream is not None:
                stream.close()
        self.listener = self.bus = self.bus_log = None


def stop(process, grace=3.0):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Viewer:
    """One tilviewer process on the X server, and the person in front of it."""

    def __init__(self, binary, xserver, workdir, witness=None):
        self.binary = binary
        self.x = xserver
        self.workdir = workdir
        self.witness = witness  # a TooltipWitness, for a viewer whose tooltips are read
        self.process = None
        self.window = None
        self.client = None  # screen position of the client area's top-left corner
        self.client_size = None

    # --- X helpers ---

    def xdotool(self, *args, check=True):
        return run(["xdotool", *map(str, args)], env=self.x.env, check=check)

    def visible_windows(self):
        """Ids of the viewer's visible top-level windows: the main window, menus, dialogs."""
        result = self.xdotool("search", "--onlyvisible", "--pid", self.process.pid, check=False)
        return [int(w) for w in result.stdout.split()]

    def geometry(self, window):
        result = self.xdotool("getwindowgeometry", "--shell", window, check=False)
        values = dict(re.findall(r"(\w+)=(\d+)", result.stdout.decode()))
        if result.returncode != 0 or not {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys():
            return None
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def name(self, window):
        return self.xdotool("getwindowname", window, check=False).stdout.decode().strip()

    def screenshot(self):
        result = run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"],
                     env=self.x.env)
        return read_ppm(result.stdout)

    def view(self):
        x, y = self.client
        return self.screenshot().crop(x + VIEW_AT, y + VIEW_AT, VIEW_W, VIEW_H)

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def require_alive(self):
        if not self.alive():
            raise Failure(f"the viewer has ended (status {self.process.returncode})")

    # --- life ---

    def start(self, args=(), menu_bar_height=None):
        """Starts the viewer with `args`. Without arguments the client area is found from the
        empty view; with them the view may show a picture at once, so the client area is taken
        to start `menu_bar_height` pixels below the window's top, as an earlier viewer found."""
        env = dict(self.x.env)
        env.pop("QT_QPA_PLATFORM", None)  # the real X platform, not the offscreen one
        # Screen pixels are picture pixels: no scaling of the window.
        for key in ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                    "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_DEVICE_PIXEL_RATIO"):
            env.pop(key, None)
        for key, folder in (("XDG_RUNTIME_DIR", "runtime"), ("XDG_CONFIG_HOME", "config"),
                            ("XDG_CACHE_HOME", "cache"), ("XDG_DATA_HOME", "data")):
            path = os.path.join(self.workdir, folder)
            os.makedirs(path, mode=0o700, exist_ok=True)
            env[key] = path
        # Qt's own file dialog, whatever the desktop offers; the accessibility tree published on
        # the witness's bus, where it hears every tooltip shown.
        env["QUORVEX_FILE_DIALOG"] = "qt"
        if self.witness is not None:
            env.update(self.witness.env())
        self.log_path = os.path.join(self.workdir, "viewer.log")
        with open(self.log_path, "ab") as log_file:
            self.process = subprocess.Popen([self.binary, *args], env=env, cwd=self.workdir,
                                            stdout=log_file, stderr=subprocess.STDOUT,
                                            preexec_fn=die_with_parent)

        def main_window():
            self.require_alive()
            for window in self.visible_windows():
                if self.name(window) == TITLE:
                    return window
            return None

        self.window = wait_until(f'the window "{TITLE}"', WINDOW_TIMEOUT, main_window)
        if menu_bar_height is None:
            self.find_view()
            return
        geometry = wait_until("the main window's geometry", WINDOW_TIMEOUT,
                              lambda: self.geometry(self.window))
        wx, wy, width, height = geometry
        self.menu_bar_height = menu_bar_height
        self.client = (wx, wy + menu_bar_height)
        self.client_size = (width, height - menu_bar_height)

    def find_view(self):
        """Finds the client area from the empty view: before any file is opened the view is a
        600 x 480 rectangle of pixel value 0 at client point (10, 10), under the menu bar."""
        geometry = self.geometry(self.window)
        if geometry is None:
            raise Failure("xdotool cannot tell the main window's geometry")
        wx, wy, width, height = geometry

        def black_view():
            self.require_alive()
            shot = self.screenshot()
            black = bytes(3)
            # Down the middle of the view, then along it, from the window's own edges.
            column = wx + VIEW_AT + VIEW_W // 2
            top = next((y for y in range(wy, min(wy + 120, shot.height))
                        if shot.pixel(column, y) == (0, 0, 0) and
                        shot.pixel(column, y - 1) != (0, 0, 0)), None)
            if top is None:
                return None
            middle = top + VIEW_H // 2
            left = next((x for x in range(wx, min(wx + 60, shot.width))
                         if shot.pixel(x, middle) == (0, 0, 0)), None)
            if left is None or left == wx:
                return None
            area = shot.crop(left, top, VIEW_W, VIEW_H)
            if area.rgb != black * (VIEW_W * VIEW_H):
                return None
            # The view ends where the window's background begins.
            if shot.pixel(left + VIEW_W, top) == (0, 0, 0) or shot.pixel(left, top + VIEW_H) == (
                    0, 0, 0):
                return None
            return left, top

        left, top = wait_until("the empty 600 x 480 black view", VIEW_TIMEOUT, black_view)
        self.client = (left - VIEW_AT, top - VIEW_AT)
        if self.client[0] != wx:
            raise Failure(f"the client area starts at x {self.client[0]}, the window at {wx}")
        self.menu_bar_height = self.client[1] - wy
        self.client_size = (width, height - self.menu_bar_height)

    def quit(self):
        """Ends the viewer the hard way, whatever it is doing."""
        stop(self.process)

    # --- what a person does ---

    def click(self, x, y):
        # No --sync: it waits for a motion that never comes when the pointer is already there.
        self.xdotool("mousemove", x, y, "click", "1")

    def key(self, *keys):
        self.xdotool("key", "--delay", 30, *keys)

    def choose_menu_item(self, bar_index, item_index):
        """Clicks "file", the menu bar's first item, waits for its menu, walks right to the
        wanted menu and down to the wanted item, and picks it with Return."""
        before = set(self.visible_windows())
        # "file" starts a few pixels from the bar's left end and is over 15 pixels wide.
        x = self.client[0] + 16
        y = self.client[1] - self.menu_bar_height // 2
        menu = None
        for _attempt in range(3):
            self.require_alive()
            self.click(x, y)
            try:
                menu = wait_until('the "file" menu', 3.0,
                                  lambda: next(iter(set(self.visible_windows()) - before), None))
                break
            except Failure:
                continue
        if menu is None:
            raise Failure('a click on "file" in the menu bar opened no menu')
        self.key(*(["Right"] * bar_index), *(["Down"] * (item_index + 1)), "Return")

    def wait_for_dialog(self, what):
        def dialog():
            self.require_alive()
            for window in self.visible_windows():
                if window == self.window:
                    continue
                geometry = self.geometry(window)
                if geometry is not None and geometry[2] >= 300 and geometry[3] >= 200:
                    return window
            return None

        window = wait_until(what, WINDOW_TIMEOUT, dialog)
        self.wait_for_focus(window)
        return window

    def wait_for_focus(self, window):
        """Waits until `window` has the keyboard focus, giving it the focus if it does not take
        it by itself (there is no window manager to do that)."""
        def focused():
            self.require_alive()
            result = self.xdotool("getwindowfocus", check=False)
            return True if result.stdout.strip() == str(window).encode() else None

        try:
            wait_until("the keyboard focus", 0.5, focused)
        except Failure:
            # When a dialog closes, X gives the focus back to the root window; a window manager
            # would hand it to the main window, as this does.
            self.xdotool("windowfocus", "--sync", window, check=False)
            wait_until("the keyboard focus", 2.0, focused)

    def answer_file_dialog(self, dialog, path):
        """Types a full path into the file dialog's name field, where the keyboard focus is,
        and accepts it with Return."""
        self.key("ctrl+a")
        self.xdotool("type", "--delay", 5, path)
        for _attempt in range(3):
            self.key("Return")
            try:
                wait_until("the file dialog to close", 4.0,
                           lambda: True if dialog not in self.visible_windows() else None)
                return
            except Failure:
                # A completion list can take the first Return; the dialog still has the focus.
                self.require_alive()
        raise Failure(f'the file dialog "{self.name(dialog)}" did not accept {path}')

    def open_file(self, path):
        self.choose_menu_item(*OPEN)
        dialog = self.wait_for_dialog('the "Open..." dialog')
        self.answer_file_dialog(dialog, path)

    def save_file(self, path):
        self.choose_menu_item(*SAVE)
        dialog = self.wait_for_dialog('the "Save..." dialog')
        self.answer_file_dialog(dialog, path)

    def set_palette(self, path):
        self.choose_menu_item(*SET_PALL)
        dialog = self.wait_for_dialog('the "Set pall..." dialog')
        self.answer_file_dialog(dialog, path)

    def press_button(self, label):
        fx, fy = BUTTON_CENTRES[label]
        x = self.client[0] + round(fx * self.client_size[0])
        y = self.client[1] + round(fy * self.client_size[1])
        self.click(x, y)

    def field_point(self, field):
        fx, fy = FIELD_CENTRES[field]
        return (self.client[0] + round(fx * self.client_size[0]),
                self.client[1] + round(fy * self.client_size[1]))

    def expect_field(self, field, text):
        """Clicks into a read-only field, copies its text and waits until it reads `text`."""
        self.click(*self.field_point(field))
        last = [None]

        def reads():
            self.require_alive()
            self.key("ctrl+a", "ctrl+c")
            result = run([x_python(), X_HELPER, "clipboard"], env=self.x.env, check=False)
            last[0] = result.stdout.decode(errors="replace")
            return True if result.returncode == 0 and last[0] == text else None

        try:
            wait_until(f'the {field} field to read "{text}"', VIEW_TIMEOUT, reads, interval=0.1)
        except Failure:
            raise Failure(f'the {field} field reads "{last[0]}", not "{text}"')

    def expect_fields(self, name, width, height, kind):
        for field, text in (("file", name), ("imgX", str(width)), ("imgY", str(height)),
                            ("type", str(kind))):
            self.expect_field(field, text)

    def drop(self, path):
        """Drops a file on the view from a drag source in another process, through XDND."""
        x = self.client[0] + VIEW_AT + VIEW_W // 2
        y = self.client[1] + VIEW_AT + VIEW_H // 2
        self.xdotool("mousemove", x, y)
        result = run([x_python(), X_HELPER, "drop", str(self.window), str(x), str(y), path],
                     env=self.x.env, check=False)
        if result.returncode != 0:
            raise Failure(f"the drop of {path} failed: "
                          f"{result.stderr.decode(errors='replace').strip()}")
        # The pointer leaves the view, so that no tooltip covers the picture.
        self.xdotool("mousemove", self.client[0] + VIEW_AT + VIEW_W + 4, self.client[1] + 4)

    def tooltips(self):
        """The texts of the tooltips shown so far, in order (each change of the text once)."""
        return self.witness.tooltips() if self.witness is not None else []

    def hover(self, view_x, view_y):
        """Moves the pointer over view pixel (view_x, view_y); returns the tooltips shown since."""
        before = len(self.tooltips())
        self.xdotool("mousemove", self.client[0] + VIEW_AT + view_x,
                     self.client[1] + VIEW_AT + view_y)
        return before

    def expect_tooltip(self, view_x, view_y, text):
        """Moves the pointer over a view pixel and waits until the tooltip shown reads `text`;
        every tooltip shown on the way must read so too."""
        before = self.hover(view_x, view_y)

        def shown():
            self.require_alive()
            new = self.tooltips()[before:]
            return new if new else None

        new = wait_until(f'a tooltip at view pixel ({view_x}, {view_y})', VIEW_TIMEOUT, shown)
        if any(line != text for line in new):
            raise Failure(f'at view pixel ({view_x}, {view_y}) the tooltip reads {new}, '
                          f'not "{text}"')

    def expect_view(self, expected, what):
        """Waits until the view shows what an ExpectedView allows, pixel for pixel."""
        last = [None]

        def matches():
            self.require_alive()
            last[0] = self.view()
            return True if expected.matches(last[0]) else None

        try:
            wait_until(what, VIEW_TIMEOUT, matches, interval=0.1)
        except Failure:
            if last[0] is None:
                raise
            count, samples = expected.mismatches(last[0])
            raise Failure(f"the view does not show {what}: {count} of {VIEW_W * VIEW_H} pixels "
                          f"differ, e.g. " + "; ".join(samples))


def gi_python():
    """A Python that can read the accessibility tree (python3-gi, gir1.2-atspi-2.0) for
    tooltip_listener.py: this one, or Debian's."""
    check = "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"
    for candidate in (sys.executable, "/usr/bin/python3"):
        if candidate and subprocess.run([candidate, "-c", check],
                                        capture_output=True).returncode == 0:
            return candidate
    raise Failure("no Python with Atspi for tooltip_listener.py; run scripts/install-deps.sh")


def x_python():
    """A Python that can import Xlib (python3-xlib) for x_helper.py: this one, or Debian's."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if candidate and subprocess.run([candidate, "-c", "import Xlib"],
                                        capture_output=True).returncode == 0:
            return candidate
    raise Failure("no Python with Xlib for x_helper.py; run scripts/install-deps.sh")


def colour16(value):
    return (((value >> 11) << 3) | 7, (((value >> 5) & 0x3F) << 2) | 3, ((value & 0x1F) << 3) | 7)


def describe_flat_pixel(til, x, y):
    """The tooltip of pixel (x, y) of a type-1 file, read from the file itself."""
    with open(til, "rb") as f:
        data = f.read()
    width = struct.unpack_from("<H", data, 4)[0]
    if data[16]:
        index = data[26 + y * width + x]
        block = struct.unpack_from("<I", data, 22)[0] + 8
        r, g, b = data[block + 4 * index:block + 4 * index + 3]
        return f"x {x}, y {y}: index {index} (r {r}, g {g}, b {b})"
    value = struct.unpack_from("<H", data, 26 + 2 * (y * width + x))[0]
    r, g, b = colour16(value)
    return f"x {x}, y {y}: value 0x{value:04X} (r {r}, g {g}, b {b})"


def write_flat16(path, width, height):
    """A type-1 16-bit picture whose every pixel holds a value made from its place."""
    header = bytearray(26)
    struct.pack_into("<HHH", header, 0, 1, height, width)
    pixels = bytearray(2 * width * height)
    for y in range(height):
        for x in range(width):
            struct.pack_into("<H", pixels, 2 * (y * width + x), (x * 7 + y * 131) & 0xFFFF)
    with open(path, "wb") as f:
        f.write(bytes(header) + bytes(pixels))


# ---------------------------------------------------------------------------------------------
# The checks


class Run:
    def __init__(self, case, tilviewer, tilconv, samples):
        self.case = case  # the unittest.TestCase whose subtests the checks are
        self.tilviewer = tilviewer
        self.tilconv = tilconv
        self.samples = samples
        self.workdir = tempfile.mkdtemp(prefix="quorvex-e2e-")
        self.x = XServer(self.workdir)
        self.witness = TooltipWitness(self.workdir)
        self.viewer = None
        self.converted = {}
        self.zero_palette = None
        self.menu_bar_height = None

    def cleanup(self):
        if self.viewer is not None:
            self.viewer.quit()
        self.x.stop()
        self.witness.stop()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def convert(self, til, *options):
        """tilconv's TGA file for a sample, with the given options."""
        key = (til, options)
        if key not in self.converted:
            out = os.path.join(self.workdir, "expected", str(len(self.converted)))
            os.makedirs(out)
            run([self.tilconv, "-q", "-o", out, *options, til])
            name = os.path.splitext(os.path.basename(til))[0] + ".tga"
            self.converted[key] = os.path.join(out, name)
        return self.converted[key]

    def expected(self, til, *options):
        """The view of a sample as tilconv draws it with the given options."""
        picture = read_tga(self.convert(til, *options))
        if type_of(til) != 3:
            return ExpectedView(picture)
        if self.zero_palette is None:
            # A palette file whose entry 0 alone is black: it shows where the picture holds 0.
            self.zero_palette = os.path.join(self.workdir, "zero.spl")
            with open(self.zero_palette, "wb") as f:
                f.write(bytes(8) + bytes(4) + b"\xff\xff\xff\0" * 255)
        kept = [o for i, o in enumerate(options) if o != "-p" and (i == 0 or options[i - 1] != "-p")]
        mask = read_tga(self.convert(til, *kept, "-p", self.zero_palette))
        return ExpectedView(picture, mask)

    def fresh_viewer(self):
        if self.viewer is not None:
            self.viewer.quit()
        self.viewer = Viewer(self.tilviewer, self.x, self.workdir, self.witness)
        self.viewer.start()
        return self.viewer

    def expect_saved(self, viewer, expected_tga, name):
        """"Save..." writes exactly tilconv's TGA file."""
        out = os.path.join(tempfile.mkdtemp(prefix="saved-", dir=self.workdir), name + ".tga")
        viewer.save_file(out)
        size = os.path.getsize(expected_tga)
        wait_until(f"{out} to be written", WINDOW_TIMEOUT,
                   lambda: True if os.path.exists(out) and os.path.getsize(out) == size else None)
        with open(out, "rb") as a, open(expected_tga, "rb") as b:
            if a.read() != b.read():
                raise Failure(f"{out} differs from tilconv's {expected_tga}")

    def start_with(self, *args):
        """A new viewer started with `args` on its command line."""
        if self.viewer is not None:
            self.viewer.quit()
        self.viewer = Viewer(self.tilviewer, self.x, self.workdir, self.witness)
        self.viewer.start(args, menu_bar_height=self.menu_bar_height)
        return self.viewer

    def check_start_with_file(self, til):
        name = os.path.basename(til)

        def body(_viewer):
            viewer = self.start_with(til)
            viewer.expect_view(self.expected(til), f"{name}, named on the command line")
            viewer.expect_fields(name, *read_tga(self.convert(til)).size(), type_of(til))

        self.check(f"tilviewer {name} starts showing it", body)

    def check_drop(self, til):
        name = os.path.basename(til)

        def body(viewer):
            viewer.drop(til)
            viewer.expect_view(self.expected(til), f"{name}, dropped on the window")
            viewer.expect_fields(name, *read_tga(self.convert(til)).size(), type_of(til))

        self.check(f"{name} dropped on the window opens it", body)

    def check_folder_keys(self, tils):
        """PageDown, PageUp, Home and End across a copy of the samples' folder."""
        folder = os.path.join(self.workdir, "browse")
        os.makedirs(folder, exist_ok=True)
        for f in os.listdir(self.samples):
            shutil.copy(os.path.join(self.samples, f), folder)
        # The samples' names hold no numbers to compare, so their natural order is their order
        # without case.
        order = sorted((os.path.join(folder, os.path.basename(t)) for t in tils),
                       key=lambda p: os.path.basename(p).lower())
        if len(order) < 3:
            raise Failure("the folder keys need three samples")
        # Key, and the index in `order` of the file shown afterwards.
        last = len(order) - 1
        steps = [("End", last), ("Next", last), ("Prior", last - 1), ("Home", 0), ("Prior", 0),
                 ("Next", 1)]

        def body(_viewer):
            viewer = self.start_with(order[1])
            viewer.expect_view(self.expected(order[1]), os.path.basename(order[1]))
            shown = 1
            for key, index in steps:
                til = order[index]
                name = os.path.basename(til)
                viewer.wait_for_focus(viewer.window)
                viewer.key(key)
                viewer.expect_view(self.expected(til), f"{name} after {key}")
                viewer.expect_fields(name, *read_tga(self.convert(til)).size(), type_of(til))
                if index != shown:
                    self.expect_saved(viewer, self.convert(til), f"{key}-{name[:-4]}")
                shown = index

        self.check("PageDown/PageUp/Home/End browse the folder in name order", body)

    def check_palette_keys(self, til, palettes):
        """"]" and "[" across the palette files beside a row-record sample."""
        name = os.path.basename(til)
        first, second = palettes[0], palettes[1]

        def body(_viewer):
            viewer = self.start_with(til)
            viewer.expect_view(self.expected(til), name)
            viewer.expect_field("palette", os.path.basename(first))
            viewer.wait_for_focus(viewer.window)
            viewer.key("bracketright")
            viewer.expect_field("palette", os.path.basename(second))
            viewer.expect_view(self.expected(til, "-p", second),
                               f"{name} with {os.path.basename(second)} after ]")
            self.expect_saved(viewer, self.convert(til, "-p", second), "bracket-" + name[:-4])
            viewer.wait_for_focus(viewer.window)
            viewer.key("bracketleft")
            viewer.expect_field("palette", os.path.basename(first))
            viewer.expect_view(self.expected(til), f"{name} with {os.path.basename(first)} after [")

        self.check(f'"]" and "[" try the palette files on {name}', body)

    def check_tooltips(self, flat):
        """The tooltip over known pixels of a 1:1 view and of a scaled one."""
        width, height = read_tga(self.convert(flat)).size()
        scaled = os.path.join(self.workdir, "scaled", "wide16.til")
        os.makedirs(os.path.dirname(scaled), exist_ok=True)
        write_flat16(scaled, 800, 600)

        def body(_viewer):
            viewer = self.start_with(flat)
            viewer.expect_view(self.expected(flat), os.path.basename(flat))
            for x, y in ((0, 0), (width - 1, height - 1), (width // 3, height // 2)):
                viewer.expect_tooltip(x, y, describe_flat_pixel(flat, x, y))
            # Beside the picture there is none: the next tooltip shown is the next pixel's.
            before = viewer.hover(width + 20, 5)
            viewer.expect_tooltip(7, 3, describe_flat_pixel(flat, 7, 3))
            if viewer.tooltips()[before:][:1] != [describe_flat_pixel(flat, 7, 3)]:
                raise Failure(f"a tooltip was shown beside the picture: "
                              f"{viewer.tooltips()[before:]}")
            # 800 x 600 is scaled into the view: view pixel (x, y) shows the picture pixel
            # under its centre.
            viewer.drop(scaled)
            viewer.expect_view(self.expected(scaled), "the 800 x 600 picture, scaled")
            for x, y in ((0, 0), (599, 479), (123, 321)):
                px, py = (2 * x + 1) * 800 // (2 * VIEW_W), (2 * y + 1) * 600 // (2 * VIEW_H)
                viewer.expect_tooltip(x, y, describe_flat_pixel(scaled, px, py))

        self.check("the tooltip tells the pixel under the pointer, 1:1 and scaled", body)

    def check_inputs(self, tils):
        """The inputs beyond the menu and the buttons: FILE, drops, keys, the tooltip."""
        rows = [t for t in tils if type_of(t) == 3]
        flats = [t for t in tils if type_of(t) == 1 and sub_of(t) == 1]
        self.check_start_with_file(rows[0] if rows else tils[0])
        self.check_drop(flats[0] if flats else tils[-1])
        self.check_folder_keys(tils)
        palettes = sorted((os.path.join(self.samples, f) for f in os.listdir(self.samples)
                           if f.lower().endswith(".spl") or f.lower().startswith("pal.")),
                          key=lambda p: os.path.basename(p).lower())
        spl_tils = [t for t in tils if type_of(t) == 3 and sub_of(t) == 0]
        if len(palettes) >= 2 and spl_tils:
            self.check_palette_keys(spl_tils[0], palettes)
        if flats:
            self.check_tooltips(flats[0])

    def check(self, name, body):
        """Runs one check as a subtest; after a failure the next check gets a new viewer."""
        began = time.monotonic()
        passed = False
        with self.case.subTest(name):
            try:
                if self.viewer is None or not self.viewer.alive():
                    self.fresh_viewer()
                body(self.viewer)
                passed = True
            finally:
                if not passed:
                    if self.viewer is not None and not self.viewer.alive():
                        log(f"{name}: the viewer ended with status "
                            f"{self.viewer.process.returncode}; its output: "
                            f"{tail(self.viewer.log_path)}")
                    if self.viewer is not None:
                        self.viewer.quit()
                    self.viewer = None
        if passed:
            log(f"ok   {name} ({time.monotonic() - began:.1f} s)")
        return passed

    def main(self):
        tils = sorted(os.path.join(self.samples, f) for f in os.listdir(self.samples)
                      if f.lower().endswith(".til"))
        if not tils:
            raise Failure(f"no .til samples in {self.samples}")
        self.x.start()
        log(f"e2e: Xvfb on {self.x.display}")
        self.witness.start()

        def started(viewer):
            # Starting the viewer is the check: its window, and the empty black view in it.
            if viewer.client_size[0] < VIEW_AT + VIEW_W or viewer.client_size[1] < 490:
                raise Failure(f"client area {viewer.client_size} cannot hold the view")

        if not self.check("the window opens with an empty black view", started):
            raise Failure("the other checks need a viewer that starts")
        self.menu_bar_height = self.viewer.menu_bar_height

        for til in tils:
            name = os.path.basename(til)
            expected_tga = self.convert(til)
            picture = read_tga(expected_tga)
            view = self.expected(til)

            def open_and_show(viewer, til=til, view=view, name=name):
                viewer.open_file(til)
                viewer.expect_view(view, f"{name} as tilconv draws it")

            def save(viewer, expected_tga=expected_tga, picture=picture, view=view, name=name):
                out = os.path.join(self.workdir, "saved-" + name, name[:-4] + ".tga")
                os.makedirs(os.path.dirname(out))
                viewer.save_file(out)
                size = os.path.getsize(expected_tga)
                wait_until(f"{out} to be written", WINDOW_TIMEOUT,
                           lambda: True if os.path.exists(out) and
                           os.path.getsize(out) == size else None)
                with open(out, "rb") as a, open(expected_tga, "rb") as b:
                    if a.read() != b.read():
                        raise Failure(f"{out} differs from tilconv's {expected_tga}")
                left = sorted(os.listdir(os.path.dirname(out)))
                if left != [os.path.basename(out)]:
                    raise Failure(f"the save left {left} in its folder")
                reported = run(["identify", "-format", "%w %h", out]).stdout.decode().strip()
                if reported != f"{picture.width} {picture.height}":
                    raise Failure(f'identify reads {out} as "{reported}", not '
                                  f'"{picture.width} {picture.height}"')
                # Saving changes nothing on the screen.
                viewer.expect_view(view, f"{name} after the save")

            if self.check(f"Open... {name} shows its pixels", open_and_show):
                self.check(f"Save... {name} writes tilconv's TGA", save)

        # The alignment buttons on every row-record sample.
        moved = []
        for til in tils:
            if type_of(til) != 3:
                continue
            name = os.path.basename(til)
            views = {label: self.expected(til, "-a", ALIGN_NAMES[label])
                     for label in ("<", "x", ">")}

            def align(viewer, til=til, views=views, name=name):
                viewer.open_file(til)
                viewer.expect_view(views["x"], f"{name} in the offset mode")
                for label in ("<", ">", "x", "<", "x"):
                    viewer.press_button(label)
                    viewer.expect_view(views[label], f'{name} after "{label}"')

            if self.check(f'"<", ">" and "x" redraw {name} in their modes', align):
                if (views["<"].exact.rgb != views["x"].exact.rgb and
                        views[">"].exact.rgb != views["x"].exact.rgb):
                    moved.append(name)
        with self.case.subTest("a sample shows the alignment buttons changing the view"):
            self.case.assertTrue(moved, "no sample does")

        # "Set pall..." on a row-record sample whose palette lies in a palette file.
        palettes = [os.path.join(self.samples, f) for f in sorted(os.listdir(self.samples))
                    if f.lower().startswith("pal.")]
        spl_tils = [t for t in tils if type_of(t) == 3 and sub_of(t) == 0]
        if palettes and spl_tils:
            til, palette = spl_tils[0], palettes[0]
            recoloured = self.expected(til, "-p", palette)

            def set_pall(viewer):
                viewer.open_file(til)
                viewer.expect_view(self.expected(til), os.path.basename(til))
                viewer.set_palette(palette)
                viewer.expect_view(recoloured, f"{os.path.basename(til)} with "
                                               f"{os.path.basename(palette)}")

            self.check(f"Set pall... {os.path.basename(palette)} recolours "
                       f"{os.path.basename(til)}", set_pall)

        self.check_inputs(tils)

        def ends_with(what, act):
            def body(viewer):
                act(viewer)
                try:
                    status = viewer.process.wait(WINDOW_TIMEOUT)
                except subprocess.TimeoutExpired:
                    raise Failure(f"the viewer is still running after {what}")
                if status != 0:
                    raise Failure(f"the viewer ended with status {status} after {what}")
            return body

        def escape(viewer):
            viewer.wait_for_focus(viewer.window)
            viewer.key("Escape")

        # Escape on the viewer that did all of the above, "Exit" on a new one.
        self.check("Escape ends the viewer with status 0", ends_with("Escape", escape))
        self.check('"Exit" ends the viewer with status 0',
                   ends_with('"Exit"', lambda viewer: viewer.choose_menu_item(*EXIT)))


def header(til):
    with open(til, "rb") as f:
        return f.read(26).ljust(26, b"\0")


def type_of(til):
    return struct.unpack_from("<H", header(til), 0)[0]


def sub_of(til):
    data = header(til)
    if type_of(til) == 1:
        return 1 if data[16] else 0
    return 1 if struct.unpack_from("<H", data, 20)[0] == 1 else 0


def tail(path, lines=5):
    try:
        with open(path, "rb") as f:
            return " | ".join(f.read().decode(errors="replace").splitlines()[-lines:]) or "none"
    except OSError:
        return "none"


class ViewerEndToEnd(unittest.TestCase):
    def test_viewer_as_a_person_uses_it(self):
        missing = [tool for tool in ("Xvfb", "xdotool", "import", "identify")
                   if shutil.which(tool) is None]
        self.assertFalse(missing, "missing tools; run scripts/install-deps.sh")
        a = harness.args
        e2e = Run(self, os.path.abspath(a.tilviewer), os.path.abspath(a.tilconv),
                  os.path.abspath(a.samples))
        # A stopped test run still takes its X server and viewer with it.
        unittest.addModuleCleanup(e2e.cleanup)
        e2e.main()


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="The viewer as a person uses it.")
    parser.add_argument("tilviewer")
    parser.add_argument("tilconv")
    parser.add_argument("samples")
    harness.main(parser)
