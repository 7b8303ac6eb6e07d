#!/usr/bin/env python3
"""What the end-to-end test does in X that xdotool cannot: drop files, read the clipboard.

    x_helper.py drop WINDOW X Y FILE...
    x_helper.py clipboard

drop: drops files on an X window as a file manager does, through the XDND protocol. WINDOW is
the target's top-level window id, (X, Y) the drop point in root coordinates (the pointer should
be there too). The script is the drag source: it owns the XdndSelection, offers the files as
text/uri-list, sends XdndEnter, XdndPosition and, once the target accepts, XdndDrop, serves the
target's request for the data, and waits for XdndFinished. Exits 0 when the target accepted and
finished the drop, 1 otherwise.

clipboard: prints the text of the CLIPBOARD selection (UTF-8); exits 1 when there is none.

Needs python3-xlib.
"""

import sys
import time
import urllib.parse

from Xlib import X, Xatom, display
from Xlib.protocol import event

XDND_VERSION = 5
TIMEOUT = 10.0


def uri_list(paths):
    return "".join("file://" + urllib.parse.quote(p) + "\r\n" for p in paths).encode()


class Source:
    def __init__(self, target, x, y, paths):
        self.d = display.Display()
        self.target = target
        self.x, self.y = x, y
        self.data = uri_list(paths)
        self.atoms = {name: self.d.intern_atom(name) for name in (
            "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop",
            "XdndFinished", "XdndSelection", "XdndActionCopy", "XdndTypeList", "text/uri-list",
            "TARGETS")}
        screen = self.d.screen()
        # The source window: never shown, it only takes part in the protocol.
        self.window = screen.root.create_window(0, 0, 1, 1, 0, screen.root_depth,
                                                X.InputOutput, X.CopyFromParent)
        self.window.set_selection_owner(self.atoms["XdndSelection"], X.CurrentTime)
        self.d.sync()

    def send(self, name, data):
        message = event.ClientMessage(window=self.target, client_type=self.atoms[name],
                                      data=(32, (data + [0] * 5)[:5]))
        self.d.send_event(self.target, message)
        self.d.flush()

    def serve(self, request):
        """Answers a request for the selection's data: the uri list, or the list of targets."""
        prop = request.property if request.property != X.NONE else request.target
        if request.target == self.atoms["text/uri-list"]:
            request.requestor.change_property(prop, self.atoms["text/uri-list"], 8, self.data)
        elif request.target == self.atoms["TARGETS"]:
            request.requestor.change_property(prop, Xatom.ATOM, 32,
                                              [self.atoms["text/uri-list"]])
        else:
            prop = X.NONE
        notify = event.SelectionNotify(time=request.time, requestor=request.requestor,
                                       selection=request.selection, target=request.target,
                                       property=prop)
        request.requestor.send_event(notify)
        self.d.flush()

    def wait_for(self, name):
        """Handles events until a client message `name` arrives; returns its data or None."""
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            while self.d.pending_events():
                e = self.d.next_event()
                if e.type == X.SelectionRequest:
                    self.serve(e)
                elif e.type == X.ClientMessage and e.client_type == self.atoms[name]:
                    return e.data[1]
            time.sleep(0.01)
        return None

    def drop(self):
        aware = self.target.get_full_property(self.atoms["XdndAware"], Xatom.ATOM)
        if aware is None:
            print("xdnd_drop: the target window is not XdndAware", file=sys.stderr)
            return False
        version = min(XDND_VERSION, int(aware.value[0]))
        source = self.window.id
        self.send("XdndEnter", [source, version << 24, self.atoms["text/uri-list"], 0, 0])
        accepted = False
        for _attempt in range(3):
            self.send("XdndPosition", [source, 0, (self.x << 16) | self.y, X.CurrentTime,
                                       self.atoms["XdndActionCopy"]])
            status = self.wait_for("XdndStatus")
            if status is not None and status[1] & 1:
                accepted = True
                break
        if not accepted:
            self.send("XdndLeave", [source])
            print("xdnd_drop: the target did not accept the drop", file=sys.stderr)
            return False
        self.send("XdndDrop", [source, 0, X.CurrentTime])
        if self.wait_for("XdndFinished") is None:
            print("xdnd_drop: the target did not finish the drop", file=sys.stderr)
            return False
        return True


def read_clipboard():
    d = display.Display()
    screen = d.screen()
    window = screen.root.create_window(0, 0, 1, 1, 0, screen.root_depth, X.InputOutput,
                                       X.CopyFromParent)
    clipboard = d.intern_atom("CLIPBOARD")
    utf8 = d.intern_atom("UTF8_STRING")
    prop = d.intern_atom("QUORVEX_CLIPBOARD")
    if d.get_selection_owner(clipboard) == X.NONE:
        return None
    window.convert_selection(clipboard, utf8, prop, X.CurrentTime)
    d.flush()
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        while d.pending_events():
            e = d.next_event()
            if e.type == X.SelectionNotify:
                if e.property == X.NONE:
                    return None
                value = window.get_full_property(prop, X.AnyPropertyType)
                return None if value is None else bytes(value.value).decode("utf-8", "replace")
        time.sleep(0.01)
    return None


def main(argv):
    if len(argv) >= 6 and argv[1] == "drop":
        source = Source(None, int(argv[3]), int(argv[4]), argv[5:])
        source.target = source.d.create_resource_object("window", int(argv[2], 0))
        return 0 if source.drop() else 1
    if len(argv) == 2 and argv[1] == "clipboard":
        text = read_clipboard()
        if text is None:
            return 1
        sys.stdout.write(text)
        return 0
    print("\n".join(__doc__.strip().splitlines()[2:4]), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
