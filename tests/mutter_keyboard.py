#!/usr/bin/python3
"""Types on mutter's remote-desktop keyboard (org.gnome.Mutter.RemoteDesktop
on the session bus), as the user of a GNOME desktop would (python3-gi).

Prints "ready" once its session has started, then reads lines of X keysyms in
hexadecimal: it presses the keys of a line in order, releases them in the
reverse order and prints "pressed". Mutter ends the session when this ends.
Exits 1 when mutter's interface does not come within 20 seconds.
"""
import sys
import time

from gi.repository import Gio, GLib

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SESSION = SERVICE + ".Session"


def call(bus, service, path, interface, method, arguments=None):
    return bus.call_sync(service, path, interface, method, arguments, None, Gio.DBusCallFlags.NONE, -1, None)


def wait_for_service(bus, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        owned = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                     GLib.Variant("(s)", (SERVICE,))).unpack()[0]
        if owned:
            return True
        time.sleep(0.05)
    return False


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    if not wait_for_service(bus, 20):
        print("mutter's remote-desktop interface is not on the session bus", file=sys.stderr)
        return 1
    session = call(bus, SERVICE, "/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession").unpack()[0]
    call(bus, SERVICE, session, SESSION, "Start")
    print("ready", flush=True)
    for line in sys.stdin:
        keys = [int(key, 16) for key in line.split()]
        for key, pressed in [(key, True) for key in keys] + [(key, False) for key in reversed(keys)]:
            call(bus, SERVICE, session, SESSION, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (key, pressed)))
        print("pressed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
