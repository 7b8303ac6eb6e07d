#!/usr/bin/env python3
"""Writes down every tooltip an application shows, read from the accessibility tree.

    tooltip_listener.py LOG

Listens on the accessibility bus of the session bus in DBUS_SESSION_BUS_ADDRESS, as a screen
reader does, and appends the text of each tooltip shown (a "tool tip" object whose name changes
to a text) to LOG, one a line. Prints "ready" once it listens. Needs Debian's python3-gi and
gir1.2-atspi-2.0; the application must publish its accessibility tree (Qt does with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).
"""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def main():
    log = open(sys.argv[1], "a", encoding="utf-8")

    def heard(event):
        try:
            source = event.source
            if source.get_role() != Atspi.Role.TOOL_TIP:
                return
            text = source.get_name()
        except Exception:  # the object went away meanwhile: nothing was shown
            return
        if text:
            log.write(text + "\n")
            log.flush()

    listener = Atspi.EventListener.new(heard)
    listener.register("object:property-change:accessible-name")
    print("ready", flush=True)
    Atspi.event_main()


if __name__ == "__main__":
    main()
