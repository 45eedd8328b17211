#!/usr/bin/python3
"""Reads the launcher's window as a screen reader does and drives it by keys.

Usage: screen_reader_walk.py LAUNCHER

Starts a virtual display (Xvfb), a private session bus (dbus-daemon) and the
AT-SPI bus launcher on it, then LAUNCHER with Qt's AT-SPI bridge switched on,
in the environment it was given (a test's own data and runtime folders).
Prints the tree it reads (role, name, description, relations), checks that
every control has a name of its own and that the fields are labelled, then
walks the window with keys only: removes and adds a resolution and a pixel
density through their dialogs, adds, updates and removes a profile, and
launches. Closes the window the way a window manager does, so that the
launcher saves, and tears everything down.

Exit status: 0 when every check held, 1 when one failed, 77 when a tool it
needs is missing (the caller skips).
"""

import os
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77
TIMEOUT = 20.0

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, Gio, GLib
    from Xlib import X, display as xdisplay, error as xerror
    from Xlib.protocol import event as xevent
except (ImportError, ValueError) as missing:
    print(f"SKIP: {missing} (python3-gi, gir1.2-atspi-2.0, python3-xlib)")
    sys.exit(SKIP)

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
for tool in ("Xvfb", "dbus-daemon", "xdotool", BUS_LAUNCHER):
    if not shutil.which(tool):
        print(f"SKIP: {tool} is not installed (xvfb, dbus-daemon, xdotool, at-spi2-core)")
        sys.exit(SKIP)


class CheckFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


# Controls a user can act on; labels, panels and list items are read, not used.
INTERACTIVE = {"push button", "combo box", "list", "text", "check box", "radio button", "spin button"}


def wait_for(what, probe, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise CheckFailed(f"timed out waiting for {what}")
        # Lets libatspi take in the events that keep its view current.
        while GLib.MainContext.default().iteration(False):
            pass
        time.sleep(0.05)


class Session:
    """Xvfb, a session bus and the accessibility bus, owned by this process."""

    def __init__(self):
        self.processes = []

    def open(self):
        os.environ["DISPLAY"] = self.start_display()
        xdisplay.Display().close()  # fails here, plainly, when the display is not there

        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                         text=True)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        check(os.environ["DBUS_SESSION_BUS_ADDRESS"], "dbus-daemon did not report its address")
        # The registry is started on the accessibility bus when the launcher
        # first talks to it.
        self.start([BUS_LAUNCHER, "--launch-immediately"])
        session_bus = Gio.DBusConnection.new_for_address_sync(
            os.environ["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

        def bus_launcher_ready():
            reply = session_bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)), None,
                                          Gio.DBusCallFlags.NONE, -1, None)
            return reply.unpack()[0]

        wait_for("the accessibility bus", bus_launcher_ready)
        session_bus.close_sync(None)

    def start_display(self):
        """Starts Xvfb on a display number that no other server holds. It
        must not reset when its last client goes (the checks below and the
        bus launcher come and go before the launcher connects): a server
        that resets refuses connections for a moment."""
        for number in range(60 + os.getpid() % 200, 400):
            if not display_is_free(number):
                continue
            read_end, write_end = os.pipe()
            server = self.start(["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0", "1280x900x24",
                                 "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end) as reported:
                # Written once the server listens; nothing when it gave up.
                if reported.readline().strip() == str(number):
                    return f":{number}"
            server.wait()
        raise CheckFailed("no free display for Xvfb")

    def start(self, command, **options):
        process = subprocess.Popen(command, **options)
        self.processes.append(process)
        return process

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def display_is_free(number):
    """Whether neither a lock file nor a listening socket claims the display.
    The abstract socket counts too: X clients try it first, and a server in
    another mount namespace (with a /tmp of its own) can hold it."""
    if os.path.exists(f"/tmp/.X{number}-lock"):
        return False
    try:
        with open("/proc/net/unix") as sockets:
            return f"@/tmp/.X11-unix/X{number}\n" not in sockets.read()
    except OSError:
        return True


def children(node):
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            yield child


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def relations(node):
    found = []
    for relation in node.get_relation_set():
        kind = relation.get_relation_type().value_nick
        for index in range(relation.get_n_targets()):
            found.append((kind, relation.get_target(index).get_name()))
    return found


def labelled_by(node):
    return [name for kind, name in relations(node) if kind == "labelled-by"]


def states(node):
    return node.get_state_set()


def is_showing(node):
    return states(node).contains(Atspi.StateType.SHOWING)


def listing(root, depth=0):
    lines = []
    node_relations = ", ".join(f"{kind} '{name}'" for kind, name in relations(root))
    line = f"{'  ' * depth}{root.get_role_name()}: name='{root.get_name()}'"
    if root.get_description():
        line += f" description='{root.get_description()}'"
    if node_relations:
        line += f" [{node_relations}]"
    lines.append(line)
    # A list's items are its content, not controls; the first three say enough.
    kids = list(children(root))
    shown = kids[:3] if root.get_role_name() == "list" else kids
    for child in shown:
        lines.extend(listing(child, depth + 1))
    if len(shown) < len(kids):
        lines.append(f"{'  ' * (depth + 1)}... {len(kids) - len(shown)} more items")
    return lines


def key_of(node):
    """How the walk names a control: its name, or for a combo box (whose
    AT-SPI name is its current value) the label that it is labelled by."""
    if node.get_role_name() == "combo box":
        labels = [name for name in labelled_by(node) if name != "Profile"]
        return "combo " + (labels[0] if labels else "?")
    return node.get_name()


class Launcher:
    def __init__(self, program):
        environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        environment.pop("WAYLAND_DISPLAY", None)
        self.process = subprocess.Popen([program], env=environment)
        self.app = wait_for("the launcher on the accessibility bus", self.find_app)

    def find_app(self):
        if self.process.poll() is not None:
            raise CheckFailed(f"the launcher ended (exit code {self.process.returncode}) before its window showed")
        desktop = Atspi.get_desktop(0)
        for app in children(desktop):
            if app.get_process_id() == self.process.pid and any(is_showing(w) for w in children(app)):
                return app
        return None

    def refresh(self):
        self.app.clear_cache()

    def windows(self):
        self.refresh()
        return [window for window in children(self.app) if is_showing(window)]

    def window(self, title):
        found = wait_for(f"the window '{title}'",
                         lambda: next((w for w in self.windows() if w.get_name() == title), None))
        self.give_focus(title)
        return found

    def give_focus(self, title):
        # There is no window manager on the virtual display: give a new
        # window the keyboard focus, and the main window once a dialog
        # closed, as one would.
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(self.process.pid),
                        "--name", f"^{title}$", "windowfocus", "--sync", "%@"], check=True, timeout=TIMEOUT)

    def wait_closed(self, title):
        wait_for(f"'{title}' to close", lambda: all(w.get_name() != title for w in self.windows()))
        self.give_focus("Mirelva Emulator")

    def focused(self):
        for window in self.windows():
            for node in walk(window):
                if node.get_role_name() in INTERACTIVE and states(node).contains(Atspi.StateType.FOCUSED):
                    return node
        return None


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "40", *names], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "40", "--", text], check=True)


def focus_key(launcher):
    focused = launcher.focused()
    return key_of(focused) if focused else None


def tab_to(launcher, wanted, limit=16):
    """Presses Tab until the control named wanted has the focus."""
    for _ in range(limit):
        if wait_for("a focused control", lambda: focus_key(launcher)) == wanted:
            return launcher.focused()
        keys("Tab")
        time.sleep(0.1)
    raise CheckFailed(f"Tab never reached '{wanted}'")


def expect_focus(launcher, wanted):
    wait_for(f"the focus on '{wanted}'", lambda: focus_key(launcher) == wanted)


def check_names(window):
    """Every interactive control has a name, and no two share one."""
    seen = {}
    for node in walk(window):
        if node.get_role_name() not in INTERACTIVE or not is_showing(node):
            continue
        # The lists inside combo boxes are their popups, not controls of the window.
        parent = node.get_parent()
        if parent is not None and parent.get_role_name() == "combo box":
            continue
        name = node.get_name()
        check(name, f"a {node.get_role_name()} without a name in '{window.get_name()}'")
        check(name not in seen, f"two controls named '{name}' in '{window.get_name()}'")
        seen[name] = node
    return seen


def check_labelled(window, expected):
    """Each field (keyed as the walk names it) is labelled by the label given."""
    fields = {key_of(node): node for node in walk(window) if node.get_role_name() in ("combo box", "text")}
    for key, label in expected.items():
        check(key in fields, f"no field '{key}' in '{window.get_name()}'")
        check(label in labelled_by(fields[key]),
              f"'{key}' is labelled by {labelled_by(fields[key])}, not by '{label}'")


READING_ORDER = ["Profiles", "Add profile", "Remove profile", "combo Resolution", "Add resolution",
                 "Remove resolution", "combo Pixel Density", "Add pixel density", "Remove pixel density",
                 "combo Input", "Arguments", "Launch", "Help"]


def check_tab_order(launcher, window):
    """A full round of Tab visits the enabled controls in reading order."""
    enabled = set()
    for node in walk(window):
        if node.get_role_name() in INTERACTIVE and states(node).contains(Atspi.StateType.SENSITIVE):
            enabled.add(key_of(node))
    # "Add profile" reads "Update profile" once another profile is chosen.
    reading = [("Update profile" if key == "Add profile" and "Update profile" in enabled else key)
               for key in READING_ORDER]
    expected = [key for key in reading if key in enabled]
    tab_to(launcher, "Profiles")
    visited = [focus_key(launcher)]
    for _ in range(len(expected)):
        keys("Tab")
        wait_for("the focus to move", lambda: focus_key(launcher) not in (None, visited[-1]))
        visited.append(focus_key(launcher))
    print("Tab order:", " -> ".join(visited))
    check(visited == expected + [expected[0]], f"Tab visits {visited}, expected {expected} and round")


class AlertListener:
    """Records what the launcher announces: alerts shown and renamed."""

    def __init__(self):
        self.heard = []
        self.listener = Atspi.EventListener.new(self.on_event)
        for kind in ("object:state-changed:showing", "object:property-change:accessible-name"):
            self.listener.register(kind)

    def on_event(self, event):
        try:
            if event.source.get_role_name() == "alert" and event.source.get_name():
                self.heard.append(event.source.get_name())
        except GLib.Error:
            pass


def add_value(launcher, button, title, fields, refused=None):
    """Opens an add dialog from its button by keys and fills it in."""
    tab_to(launcher, button)
    keys("space")
    dialog = launcher.window(title)
    print(f"The dialog '{title}':")
    print("\n".join(listing(dialog)))
    check_names(dialog)
    check_labelled(dialog, {label: label for label, _ in fields})
    name_label, name = fields[0]
    expect_focus(launcher, name_label)
    if refused:
        typed, message = refused
        alerts = AlertListener()
        type_text(typed)
        wait_for(f"the refusal '{message}' announced", lambda: message in alerts.heard)
        ok = next(node for node in walk(dialog) if node.get_name() == "OK")
        check(not states(ok).contains(Atspi.StateType.SENSITIVE), "OK is enabled beside a refusal")
        keys(*["BackSpace"] * len(typed))
        print(f"Announced in '{title}': {alerts.heard[-1]!r}")
    for index, (label, text) in enumerate(fields):
        if index:
            keys("Tab")
            expect_focus(launcher, label)
        type_text(text)
    keys("Return")
    launcher.wait_closed(title)


def answer_question(launcher, title):
    launcher.window(title)
    keys("Return")
    launcher.wait_closed(title)


def keyboard_walk(launcher):
    main = launcher.window("Mirelva Emulator")

    def value(key):
        launcher.refresh()
        for node in walk(main):
            if key_of(node) == key:
                return node.get_name()
        return None

    # Remove the last resolution and pixel density, which no profile uses.
    for combo, button, last in (("combo Resolution", "Remove resolution", "Large tablet (1600x2560)"),
                                ("combo Pixel Density", "Remove pixel density", "Extra extra high (480 ppi)")):
        tab_to(launcher, combo)
        keys("End")
        wait_for(f"'{last}' chosen", lambda: value(combo) == last)
        tab_to(launcher, button)
        keys("space")
        wait_for(f"'{last}' removed", lambda: value(combo) != last)

    add_value(launcher, "Add resolution", "Add Resolution", [("Name:", "Square"), ("Width:", "800"), ("Height:", "800")],
              refused=('Sq"', 'Name cannot contain a double quote (").'))
    wait_for("the new resolution chosen", lambda: value("combo Resolution") == "Square")
    add_value(launcher, "Add pixel density", "Add Pixel Density", [("Name:", "Dense"), ("Pixel Density:", "400")])
    wait_for("the new pixel density chosen", lambda: value("combo Pixel Density") == "Dense")
    tab_to(launcher, "combo Input")
    keys("Down")
    wait_for("Mouse chosen", lambda: value("combo Input") == "Mouse")

    # Add a profile with these values, then change its arguments and update it.
    tab_to(launcher, "Add profile")
    keys("space")
    name_dialog = launcher.window("Add Profile")
    print("The dialog 'Add Profile':")
    print("\n".join(listing(name_dialog)))
    check_names(name_dialog)
    name_field = next(node for node in walk(name_dialog) if node.get_role_name() == "text")
    check("Enter the name for the new profile" in labelled_by(name_field),
          f"the profile name field is labelled by {labelled_by(name_field)}")
    # A name the file cannot hold is refused in a message box, which a
    # screen reader announces as an alert; the name dialog then comes back.
    type_text('Keys "only"')
    keys("Return")
    refusal = wait_for("the name's refusal", lambda: next(
        (w for w in launcher.windows() if w.get_name() == "Add Profile" and w.get_role_name() != "dialog"), None))
    launcher.give_focus("Add Profile")
    said = " ".join(node.get_name() for node in walk(refusal) if node.get_role_name() == "label")
    print(f"The name's refusal: {refusal.get_role_name()} '{said}'")
    check(refusal.get_role_name() == "alert", f"the refusal is a {refusal.get_role_name()}, not an alert")
    check('A profile name cannot contain a double quote (").' in said, f"the refusal says '{said}'")
    keys("Return")
    wait_for("the name dialog again", lambda: any(w.get_name() == "Add Profile" and w.get_role_name() == "dialog"
                                                  for w in launcher.windows()))
    launcher.give_focus("Add Profile")
    expect_focus(launcher, "Enter the name for the new profile")
    keys("ctrl+a")
    type_text("Keys only")
    keys("Return")
    launcher.wait_closed("Add Profile")
    tab_to(launcher, "Arguments")
    type_text("-fast")
    check(value("Update profile") is not None, "the profile button is not named 'Update profile' on a profile")
    # Every button is enabled now: Tab goes round all of them.
    check_tab_order(launcher, main)
    tab_to(launcher, "Update profile")
    keys("space")

    # Remove another profile with the list's Delete key.
    tab_to(launcher, "Profiles")
    keys("Home", "Down")
    wait_for("Tablet chosen", lambda: any(node.get_role_name() == "list item" and node.get_name() == "Tablet"
                                          and states(node).contains(Atspi.StateType.SELECTED) for node in walk(main)))
    keys("Delete")
    answer_question(launcher, "Confirm Remove Profile")

    # Back to the new profile, and launch it.
    keys("End")
    expected = "Starts MirelvaEmu.exe with -windowsize 800x800 -ppi 400 -input mouse -fast"
    launch = tab_to(launcher, "Launch")

    def described():
        launcher.refresh()
        return launch.get_description() == expected

    wait_for(f"Launch described as '{expected}'", described)
    keys("space")


def close_window(pid):
    """Asks the launcher's window to close, as a window manager does."""
    screen = xdisplay.Display()
    atom = screen.intern_atom
    for window in screen.screen().root.query_tree().children:
        try:
            owner = window.get_full_property(atom("_NET_WM_PID"), X.AnyPropertyType)
            attributes = window.get_attributes()
        except xerror.BadWindow:  # went while the list was read
            continue
        if owner and owner.value[0] == pid and attributes.map_state == X.IsViewable:
            message = xevent.ClientMessage(window=window, client_type=atom("WM_PROTOCOLS"),
                                           data=(32, [atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
            window.send_event(message, event_mask=X.NoEventMask)
    screen.flush()
    screen.close()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    session = Session()
    launcher = None
    try:
        session.open()
        Atspi.init()
        launcher = Launcher(sys.argv[1])
        main_window = launcher.window("Mirelva Emulator")
        print("The launcher's window as a screen reader reads it:")
        print("\n".join(listing(main_window)))
        names = check_names(main_window)
        print(f"{len(names)} controls, each with a name of its own")
        check_labelled(main_window, {"combo Resolution": "Resolution", "combo Pixel Density": "Pixel Density",
                                     "combo Input": "Input", "Arguments": "Arguments"})
        # Tab starts from the first control in reading order.
        expect_focus(launcher, "Profiles")
        check_tab_order(launcher, main_window)
        keyboard_walk(launcher)

        close_window(launcher.process.pid)
        code = launcher.process.wait(TIMEOUT)
        check(code == 0, f"the launcher ended with exit code {code}")
        print("The keyboard walk passed")
        return 0
    except CheckFailed as failure:
        print(f"FAIL: {failure}")
        if launcher:
            print("The windows as they were:")
            for window in launcher.windows():
                print("\n".join(listing(window)))
        return 1
    finally:
        if launcher and launcher.process.poll() is None:
            launcher.process.send_signal(signal.SIGTERM)
            launcher.process.wait()
        session.close()


if __name__ == "__main__":
    sys.exit(main())
