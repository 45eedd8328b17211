"""Times how long the launcher takes from process start to the first paint of
its window, next to a bare Qt window with the same widgets and rows
(bench_bare_window), on the X display in DISPLAY (scripts/bench-startup.sh
and scripts/bench-startup-windows.sh run it on Xvfb).

The moment of the first paint is watched from outside: a DAMAGE object on the
root window reports the first drawing after the window was mapped, so neither
program needs code of its own for the benchmark. Runs alternate between the
programs, each in fresh temporary XDG_DATA_HOME and XDG_RUNTIME_DIR folders
and without a session bus, and the medians are printed. Every run is ended
with SIGKILL once its window is painted, so the launcher saves nothing. Given
several launchers (say, the builds before and after a change), it alternates
between all of them.

With --wine PREFIX the programs are Windows builds, started under Wine in
that prefix (whose wineserver should already run, so that no start pays for
starting it): only the shipped file's case is timed, and the processor time
and the memory each program has used by its first paint are printed beside
its time.

With --instructions, each start also runs once under valgrind's callgrind,
which writes its counts when the first paint has been handed to the X server:
instruction counts stay the same on a busy machine, where times do not.
"""

import argparse
import glob
import os
import select
import shutil
import signal
import statistics
import sys
import tempfile
import time

from Xlib import X, display, error
from Xlib.ext import damage

COUNTS = (1000, 10000, 100000)


class FirstPaintWatch:
    """Reports when a newly started program's window is first drawn on screen."""

    def __init__(self):
        self.display = display.Display()
        root = self.display.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.damage_query_version()
        root.damage_create(damage.DamageReportRawRectangles)
        self.display.sync()

    def events(self, seconds):
        """Yields (receipt time in ns, event) until the given time has passed,
        and (time, None) at least every 0.1 s."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not self.display.pending_events():
                select.select([self.display.fileno()], [], [], 0.1)
            now = time.monotonic_ns()
            if not self.display.pending_events():
                yield now, None
            while self.display.pending_events():
                yield now, self.display.next_event()

    def start(self, argv, env, seconds, quiet=False, own_windows_only=False):
        """Starts argv; returns its pid, the start time in ns, the time of the
        first paint of its window in ns (None when not within the given time)
        and the window. Quiet drops what the program writes to stderr. With
        own_windows_only, a window counts only when its _NET_WM_PID is the
        started process (Wine's own processes map windows too)."""
        actions = [(os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)] if quiet else []
        started = time.monotonic_ns()
        pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
        window = None
        for now, event in self.events(seconds):
            if event is None:
                ended, status = os.waitpid(pid, os.WNOHANG)
                if ended == pid:
                    raise RuntimeError(f"{argv[0]} ended before its window was painted"
                                       f" (wait status {status})")
            elif event.type == X.MapNotify and window is None:
                if not own_windows_only or self.pid_of(event.window) == pid:
                    window = event.window.id
            elif type(event).__name__ == "DamageNotify" and window is not None:
                # (python-xlib registers a copy of the DamageNotify class)
                return pid, started, now, window
        return pid, started, None, window

    def pid_of(self, window):
        try:
            prop = window.get_full_property(self.display.intern_atom("_NET_WM_PID"), X.AnyPropertyType)
        except error.BadWindow:  # gone already
            return None
        return prop.value[0] if prop and len(prop.value) else None

    def stop(self, pid, window):
        """Kills the program and waits until its window is gone from the
        screen, so that the screen's repaint is not taken for the next paint."""
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        if window is not None:
            for _, event in self.events(5):
                if event is not None and event.type == X.DestroyNotify and event.window.id == window:
                    break
        self.display.sync()
        while self.display.pending_events():
            self.display.next_event()


class Case:
    """One configuration: the launcher's data folder and the file the bare
    window reads its rows from. The shipped file's case has an empty data
    folder, so the launcher starts from the LauncherDefault.ini beside it."""

    def __init__(self, name, profiles, data_home, config_file):
        self.name = name
        self.profiles = profiles
        self.data_home = data_home
        self.config_file = config_file
        self.starts_from_default = not config_file.startswith(data_home)

    def forget_saved_file(self):
        if self.starts_from_default:
            shutil.rmtree(os.path.join(self.data_home, "Kestrune"), ignore_errors=True)


def shipped_profile_count(shipped_file):
    with open(shipped_file, encoding="utf-8") as file:
        lines = file.read().splitlines()
    start = lines.index("[Profile]") + 1
    count = 0
    for line in lines[start:]:
        if line.startswith("["):
            break
        count += line.startswith('"')
    return count


def option_sections(shipped_file):
    """The shipped file's lines from its [Resolution] header on."""
    with open(shipped_file, encoding="utf-8") as file:
        lines = file.read().splitlines()
    start = lines.index("[Resolution]")
    return lines[start:]


def write_profiles_file(path, count, options):
    entries = {"[Resolution]": 0, "[PixelDensity]": 0, "[Input]": 0}
    section = None
    for line in options:
        if line in entries:
            section = line
        elif section and line.startswith('"'):
            entries[section] += 1
    r, p, i = entries["[Resolution]"], entries["[PixelDensity]"], entries["[Input]"]
    with open(path, "w", encoding="utf-8") as file:
        file.write("$VERSION\t106\n\n[Profile]\n")
        for n in range(count):
            file.write(f'"Profile number {n}"\t"[Resolution] {n % r} [PixelDensity] {n % p} '
                       f'[Input] {n % i} -verbose -log level{n % 10}"\n')
        file.write("\n" + "\n".join(options) + "\n")


def make_cases(scratch, shipped_file, counts):
    empty = os.path.join(scratch, "data-shipped")
    os.mkdir(empty)
    cases = [Case("shipped file", shipped_profile_count(shipped_file), empty,
                  os.path.abspath(shipped_file))]
    options = option_sections(shipped_file)
    for count in counts:
        data = os.path.join(scratch, f"data-{count}")
        folder = os.path.join(data, "Kestrune", "MirelvaEmulator")
        os.makedirs(folder)
        path = os.path.join(folder, "Launcher.ini")
        write_profiles_file(path, count, options)
        cases.append(Case(f"{count:,} profiles", count, data, path))
    return cases


class Program:
    """A program to start: a launcher, or the bare window reading a file."""

    def __init__(self, label, path, reads_file=False):
        self.label = label
        self.path = path
        self.reads_file = reads_file

    def argv(self, config_file):
        return [self.path, config_file] if self.reads_file else [self.path]


class Runner:
    def __init__(self, scratch):
        self.scratch = scratch
        self.watch = FirstPaintWatch()

    def environment(self, case):
        runtime = tempfile.mkdtemp(prefix="runtime-", dir=self.scratch)
        # Without a session bus Qt forks dbus-launch and waits for it, which
        # on a busy machine adds tens of noisy milliseconds to any program; a
        # bus address where nothing listens makes that attempt fail at once.
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", XDG_DATA_HOME=case.data_home,
                   XDG_RUNTIME_DIR=runtime,
                   DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.scratch, "no-session-bus"))
        env.pop("WAYLAND_DISPLAY", None)
        return env, runtime

    def milliseconds(self, argv, case):
        """Time from the start of argv to the first paint of its window."""
        env, runtime = self.environment(case)
        try:
            pid, started, painted, window = self.watch.start(argv, env, 120)
            self.watch.stop(pid, window)
            if painted is None:
                raise RuntimeError(f"{argv[0]} showed no window within 120 s")
            return (painted - started) / 1e6
        finally:
            shutil.rmtree(runtime, ignore_errors=True)
            case.forget_saved_file()

    def instructions(self, argv, case):
        """Instructions from the start of argv to the end of its first flush
        of painted pixels to the X server, counted by callgrind, which writes
        its counts at that very moment."""
        env, runtime = self.environment(case)
        out = os.path.join(runtime, "callgrind.out")
        command = [shutil.which("valgrind"), "--tool=callgrind", "--callgrind-out-file=" + out,
                   "--dump-after=QBackingStore::flush*"] + argv
        try:
            pid, _, painted, window = self.watch.start(command, env, 900, quiet=True)
            try:
                if painted is None:
                    raise RuntimeError(f"{argv[0]} showed no window under callgrind within 900 s")
                return self.wait_for_totals(out + ".1")
            finally:
                self.watch.stop(pid, window)
        finally:
            shutil.rmtree(runtime, ignore_errors=True)
            case.forget_saved_file()

    @staticmethod
    def wait_for_totals(path):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if os.path.exists(path):
                with open(path, encoding="utf-8") as file:
                    for line in file:
                        if line.startswith("totals:"):
                            return int(line.split()[1])
            time.sleep(0.05)
        raise RuntimeError(f"callgrind wrote no totals to {path}")


class WineRunner:
    """Starts Windows builds under Wine, all in one prefix, whose user's
    AppData\\Local holds what the launcher writes: emptied after every run."""

    def __init__(self, prefix):
        self.watch = FirstPaintWatch()
        self.wine = shutil.which("wine")
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
        self.launcher_data = [os.path.join(folder, "Kestrune") for folder in
                              glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Local"))]

    def measure(self, argv):
        """Time from the start of argv to the first paint of its window, the
        processor time its threads had used by then (ms; what a busy machine
        changes least) and the memory it then holds (resident, MiB)."""
        pid, started, painted, window = self.watch.start([self.wine] + argv, self.env, 120,
                                                         own_windows_only=True)
        try:
            if painted is None:
                raise RuntimeError(f"{argv[0]} showed no window within 120 s")
            return (painted - started) / 1e6, processor_ms(pid), resident_mib(pid)
        finally:
            self.watch.stop(pid, window)
            for folder in self.launcher_data:
                shutil.rmtree(folder, ignore_errors=True)


def processor_ms(pid):
    """The processor time of the process's live threads (schedstat, in ns)."""
    total = 0
    for stat in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(stat, encoding="ascii") as file:
                total += int(file.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):  # a thread that just ended
            pass
    return total / 1e6


def resident_mib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    raise RuntimeError(f"no resident size for process {pid}")


def print_wine_times(runner, launchers, bare, shipped_file, rounds):
    """The shipped file's case under Wine: time, processor time and memory of
    each launcher and of the bare window, alternating."""
    bare_argv = bare.argv("Z:" + os.path.abspath(shipped_file))  # the path as Windows programs see it
    programs = [launcher.argv(None) for launcher in launchers] + [bare_argv]
    labels = [launcher.label for launcher in launchers] + ["bare window"]
    for argv in programs:  # a first start warms the caches; not counted
        runner.measure(argv)
    figures = [[] for _ in programs]
    for r in range(rounds):
        order = list(range(len(programs)))
        for i in order[r % len(order):] + order[:r % len(order)]:
            figures[i].append(runner.measure(programs[i]))
    print(f"Shipped file under Wine, {rounds} alternating runs; ratio = program / bare window")
    print("  ms: start to first paint, median and quartiles (the lower quartile is what a busy machine")
    print("  changes least); CPU ms: processor time used by then; MiB: resident memory then; medians")
    print(f"{'program':>14} {'ms':>8} {'quartiles':>15} {'ratio':>6} {'Q1 ratio':>8} {'CPU ms':>8} {'ratio':>6}"
          f" {'MiB':>7} {'ratio':>6}")
    bare_ms = [run[0] for run in figures[-1]]
    bare_q1 = statistics.quantiles(bare_ms, n=4)[0]
    bare = [statistics.median(column) for column in zip(*figures[-1])]
    for label, runs in zip(labels, figures):
        times = [run[0] for run in runs]
        q1, _, q3 = statistics.quantiles(times, n=4)
        ms, cpu, mib = (statistics.median(column) for column in zip(*runs))
        print(f"{label:>14} {ms:8.1f} {f'{q1:.1f}-{q3:.1f}':>15} {ms / bare[0]:6.3f} {q1 / bare_q1:8.3f}"
              f" {cpu:8.1f} {cpu / bare[1]:6.3f} {mib:7.1f} {mib / bare[2]:6.3f}", flush=True)


def row_programs(case, shipped, launchers, bare):
    """The programs a round of a case starts: each launcher, the bare window
    with the same rows and the bare window of the shipped file."""
    programs = [(launcher, case.config_file) for launcher in launchers]
    programs.append((bare, case.config_file))
    if case is not shipped:
        programs.append((bare, shipped.config_file))
    return programs


def default_rounds(case):
    """More runs where they are quick: the small cases are the noisy ones."""
    return 41 if case.profiles <= 1000 else 21 if case.profiles <= 10000 else 11


def print_times(runner, cases, launchers, bare, rounds):
    shipped = cases[0]
    print("Start to first paint in ms, median of alternating runs; ratio = launcher / bare window")
    print(f"{'case':>18} {'runs':>4} {'launcher':>14} {'ms':>8} {'bare, same rows':>16} {'ratio':>6}"
          f" {'bare, shipped file':>19} {'ratio':>6}")
    bare_shipped = None
    for case in cases:
        case_rounds = rounds or default_rounds(case)
        programs = row_programs(case, shipped, launchers, bare)
        times = [[] for _ in programs]
        for program, config_file in programs:  # a first start warms the caches; not counted
            runner.milliseconds(program.argv(config_file), case)
        for r in range(case_rounds):
            order = list(range(len(programs)))
            order = order[r % len(order):] + order[:r % len(order)]
            for i in order:
                program, config_file = programs[i]
                times[i].append(runner.milliseconds(program.argv(config_file), case))
        medians = [statistics.median(t) for t in times]
        bare_same = medians[len(launchers)]
        if case is shipped:
            bare_shipped = bare_same
        else:
            bare_shipped = medians[len(launchers) + 1]
        for i, launcher in enumerate(launchers):
            name, runs = (case.name, str(case_rounds)) if i == 0 else ("", "")
            print(f"{name:>18} {runs:>4} {launcher.label:>14} {medians[i]:8.1f} {bare_same:16.1f}"
                  f" {medians[i] / bare_same:6.2f} {bare_shipped:19.1f} {medians[i] / bare_shipped:6.2f}",
                  flush=True)


def print_instructions(runner, cases, launchers, bare):
    print("Instructions from start to first paint (callgrind); per profile = growth over the shipped file")
    print(f"{'case':>18} {'launcher':>14} {'instructions':>16} {'per profile':>12}"
          f" {'bare, same rows':>16} {'ratio':>6}")
    shipped = cases[0]
    base = {}
    for case in cases:
        bare_count = runner.instructions(bare.argv(case.config_file), case)
        for i, launcher in enumerate(launchers):
            count = runner.instructions(launcher.argv(case.config_file), case)
            if case is shipped:
                base[launcher.label] = count
                per_profile = ""
            else:
                per_profile = f"{(count - base[launcher.label]) / (case.profiles - shipped.profiles):,.0f}"
            name = case.name if i == 0 else ""
            print(f"{name:>18} {launcher.label:>14} {count:16,} {per_profile:>12}"
                  f" {bare_count:16,} {count / bare_count:6.2f}", flush=True)


def label_of(launcher_path):
    """The name of the folder a launcher was built in, such as build."""
    return os.path.basename(os.path.dirname(os.path.abspath(launcher_path)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--launcher", action="append", required=True,
                        help="a launcher to time; give it more than once to compare builds")
    parser.add_argument("--bare", required=True, help="bench_bare_window")
    parser.add_argument("--shipped", required=True, help="LauncherDefault.ini")
    parser.add_argument("--rounds", type=int,
                        help="runs of each program per case (default: 41 up to 1,000 profiles, "
                        "21 up to 10,000, 11 above)")
    parser.add_argument("--counts", default=",".join(map(str, COUNTS)),
                        help="profile counts besides the shipped file, comma-separated")
    parser.add_argument("--instructions", action="store_true",
                        help="also count instructions with callgrind")
    parser.add_argument("--wine", metavar="PREFIX",
                        help="time Windows builds under Wine in this prefix (the shipped file only)")
    args = parser.parse_args()

    counts = [int(c) for c in args.counts.split(",") if c]
    launchers = [Program(label_of(path), os.path.abspath(path)) for path in args.launcher]
    bare = Program("bare", os.path.abspath(args.bare), reads_file=True)
    if args.wine:
        print_wine_times(WineRunner(args.wine), launchers, bare, args.shipped, max(args.rounds or 31, 2))
        return 0
    with tempfile.TemporaryDirectory(prefix="bench-startup-") as scratch:
        os.chmod(scratch, 0o700)
        cases = make_cases(scratch, args.shipped, counts)
        runner = Runner(scratch)
        print_times(runner, cases, launchers, bare, args.rounds)
        if args.instructions:
            print()
            print_instructions(runner, cases, launchers, bare)
    return 0


if __name__ == "__main__":
    sys.exit(main())
