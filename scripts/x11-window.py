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
  x11-window.py wm SECONDS          exits 0 once a window manager runs
                                    (_NET_SUPPORTING_WM_CHECK), 1 when none
                                    does within SECONDS
  x11-window.py active              prints the process ID (_NET_WM_PID) of the
                                    window the window manager made active, 0
                                    when there is none
  x11-window.py time                prints the X server's time now, as the
                                    timestamp of a click made now would be
  x11-window.py iconify PID         asks the window manager to minimise the
                                    window of the process (WM_CHANGE_STATE)
  x11-window.py shown PID           prints 1 when the window of the process is
                                    shown, 0 when it is not (minimised)
  x11-window.py requests SECONDS    prints "ready", then for SECONDS a line
                                    "PID SOURCE TIME" for each request sent to
                                    the window manager to activate a window
                                    (_NET_ACTIVE_WINDOW), PID being the
                                    window's _NET_WM_PID, and a line
                                    "startup MESSAGE" for each startup
                                    notification message (_NET_STARTUP_INFO)
"""
import select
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


def pid_of(d, window):
    try:
        pid = window.get_full_property(d.intern_atom("_NET_WM_PID"), X.AnyPropertyType)
    except error.BadWindow:
        return 0
    return pid.value[0] if pid else 0


def window_of(d, pid):
    """The window of the process among those the window manager manages."""
    managed = d.screen().root.get_full_property(d.intern_atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
    for window_id in managed.value if managed else []:
        window = d.create_resource_object("window", window_id)
        if pid_of(d, window) == pid:
            return window
    return None


def active_pid(d):
    active = d.screen().root.get_full_property(d.intern_atom("_NET_ACTIVE_WINDOW"), X.AnyPropertyType)
    if not active or not active.value[0]:
        return 0
    return pid_of(d, d.create_resource_object("window", active.value[0]))


def server_time(d):
    """The server stamps the change of a property with its time."""
    window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
    window.change_property(Xatom.WM_NAME, Xatom.STRING, 8, b"time")
    d.flush()
    while True:
        e = d.next_event()
        if e.type == X.PropertyNotify and e.window == window:
            window.destroy()
            d.flush()
            return e.time


def print_activation_requests(d, seconds):
    """Such requests go to the root window, to those who listen to the
    changes of its children as well as to the window manager; startup
    messages go to those who listen to its property changes, in pieces of 20
    bytes, the first of type _NET_STARTUP_INFO_BEGIN, up to a zero byte."""
    root = d.screen().root
    request = d.intern_atom("_NET_ACTIVE_WINDOW")
    startup_begin, startup_more = d.intern_atom("_NET_STARTUP_INFO_BEGIN"), d.intern_atom("_NET_STARTUP_INFO")
    startup_messages = {}
    root.change_attributes(event_mask=X.SubstructureNotifyMask | X.PropertyChangeMask)
    d.sync()
    print("ready", flush=True)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not d.pending_events():
            select.select([d], [], [], max(0.0, deadline - time.monotonic()))
            continue
        e = d.next_event()
        if e.type != X.ClientMessage:
            continue
        if e.client_type in (startup_begin, startup_more):
            sender = e.window.id
            if e.client_type == startup_begin:
                startup_messages[sender] = b""
            piece = bytes(e.data[1])
            startup_messages[sender] = startup_messages.get(sender, b"") + piece.split(b"\0")[0]
            if b"\0" in piece:
                print("startup", startup_messages.pop(sender).decode("utf-8", "replace"), flush=True)
            continue
        if e.client_type != request:
            continue
        source, timestamp = e.data[1][0], e.data[1][1]
        print(pid_of(d, e.window), source, timestamp, flush=True)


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
    if command == "wm":
        deadline = time.monotonic() + float(argv[2])
        while time.monotonic() < deadline:
            if d.screen().root.get_full_property(d.intern_atom("_NET_SUPPORTING_WM_CHECK"), X.AnyPropertyType):
                return 0
            time.sleep(0.05)
        return 1
    if command == "active":
        print(active_pid(d))
        return 0
    if command == "time":
        print(server_time(d))
        return 0
    if command in ("iconify", "shown"):
        window = window_of(d, int(argv[2]))
        if window is None:
            return 1
        if command == "shown":
            print(1 if window.get_attributes().map_state == X.IsViewable else 0)
            return 0
        iconic_state = 3
        message = event.ClientMessage(window=window, client_type=d.intern_atom("WM_CHANGE_STATE"),
                                      data=(32, [iconic_state, 0, 0, 0, 0]))
        d.screen().root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        d.flush()
        return 0
    if command == "requests":
        print_activation_requests(d, float(argv[2]))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
