#!/usr/bin/python3
"""Finds, inspects and closes top-level windows on an X display, for the
scripts that drive the launcher on a virtual display (python3-xlib).

  x11-window.py find TITLE SECONDS  prints the id of the first shown top-level
                                    window named TITLE once there is one;
                                    exits 1 when none shows within SECONDS
  x11-window.py top WINDOW...       prints which of the windows lies highest
                                    in the stacking order
  x11-window.py size WINDOW         prints the window's size as WxH
  x11-window.py close WINDOW        asks the window to close (WM_DELETE_WINDOW),
                                    as a window manager does when the user
                                    clicks the window's close button
"""
import sys
import time

from Xlib import X, Xatom, display, error
from Xlib.protocol import event


def name_of(d, window):
    for atom, kind in ((d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING")), (Xatom.WM_NAME, Xatom.STRING)):
        prop = window.get_full_property(atom, kind)
        if prop:
            value = prop.value
            return value.decode("utf-8", "replace") if isinstance(value, bytes) else value
    return None


def shown_windows(d):
    """The root's children, bottom to top, that are mapped."""
    for window in d.screen().root.query_tree().children:
        try:
            if window.get_attributes().map_state == X.IsViewable:
                yield window
        except error.BadWindow:
            continue


def main(argv):
    d = display.Display()
    command = argv[1]
    if command == "find":
        title, deadline = argv[2], time.monotonic() + float(argv[3])
        while time.monotonic() < deadline:
            for window in shown_windows(d):
                try:
                    if name_of(d, window) == title:
                        print(window.id)
                        return 0
                except error.BadWindow:
                    continue
            time.sleep(0.05)
        return 1
    if command == "top":
        wanted = {int(w) for w in argv[2:]}
        highest = None
        for window in shown_windows(d):
            if window.id in wanted:
                highest = window.id
        print(highest if highest is not None else "")
        return 0
    if command == "size":
        geometry = d.create_resource_object("window", int(argv[2])).get_geometry()
        print(f"{geometry.width}x{geometry.height}")
        return 0
    if command == "close":
        window = d.create_resource_object("window", int(argv[2]))
        atom = d.intern_atom
        message = event.ClientMessage(window=window, client_type=atom("WM_PROTOCOLS"),
                                      data=(32, [atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        d.flush()
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
