#!/usr/bin/env bash
# Runs a program of the Windows cross-build under Wine (Debian's wine64), the
# way CTest runs the Windows test suites (it is the toolchain's
# CMAKE_CROSSCOMPILING_EMULATOR, see cmake/mingw-w64-x86_64.cmake).
#
# Usage: scripts/wine-run.sh [--dll-dir <folder>]... [--qtest-log <file>] <program.exe> [arguments...]
#
# Each run gets a Wine prefix of its own, made afresh and removed afterwards,
# so a program sees a new Windows user whose profile (%LOCALAPPDATA%, %TEMP%,
# the registry) belongs to this run alone and nothing of yours is touched. Set
# WINEPREFIX to run in a prefix of your choosing instead; it is then kept, and
# so is anything the program left running there.
# The Windows locale is English (United States), system code page 1252,
# whatever the locale of the calling shell. --dll-dir adds a Linux folder to
# the DLL search path (WINEPATH). A Qt Test program's console output does not
# survive the way out of Wine into a pipe, so with --qtest-log the program
# writes its log to that file, which is printed once it ends. Exits with the
# program's exit status; a Qt Test program that wrote no log has failed.
# A run that Wine itself could not make (told by Wine's own messages, never
# by a missing log) is tried once more; exit status 125 when it fails again.
set -euo pipefail

dll_dirs=()
qtest_log=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dll-dir) dll_dirs+=("$2"); shift 2 ;;
    --qtest-log) qtest_log=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "Usage: $0 [--dll-dir <folder>]... [--qtest-log <file>] <program.exe> [arguments...]" >&2; exit 2; }
command -v wine >/dev/null || { echo "wine is missing (scripts/install-dependencies.sh windows)" >&2; exit 2; }

# A Linux path as Windows programs see it: Wine maps / to the drive Z:.
windows_path() { echo "Z:$(realpath -m "$1")"; }

winepath=""
for dir in "${dll_dirs[@]}"; do
  winepath+="${winepath:+;}$(windows_path "$dir")"
done
export WINEPATH="$winepath${WINEPATH:+;$WINEPATH}"
# No prompts to fetch Mono or Gecko: nothing here needs .NET or an HTML engine.
# No debugger either: a program that crashes ends there, instead of waiting
# in Wine's crash dialog when a display is set.
export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# Wine keeps QT_* variables from Windows programs, so that a Linux desktop's
# Qt settings do not reach them; the ones given here (QT_QPA_PLATFORM, say)
# are meant for the program, and go through Wine's way for such variables.
for name in $(compgen -e | grep '^QT_' || true); do
  export "WINE$name=${!name}"
done
# Wine takes the Windows locale, and with it the code page, from these.
locale=(env LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8)

# Wine's own messages of the current step, kept to be shown when it fails.
wine_output=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
own_prefix=0
[ -n "${WINEPREFIX:-}" ] || own_prefix=1

# Ends what runs in a prefix of our own and removes it; waiting for its
# wineserver to be gone, so that nothing of it is still writing into the
# folder being removed.
remove_own_prefix() {
  [ $own_prefix -eq 1 ] && [ -n "${WINEPREFIX:-}" ] || return 0
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
cleanup() {
  # In a prefix of yours other programs may still be running: it is left as
  # it is. A prefix of our own goes with whatever the program left running
  # there (a detached child, the Wine services).
  remove_own_prefix
  rm -f "$wine_output"
}
trap cleanup EXIT

say() { echo "wine-run: $*" >&2; }
show_wine_output() {
  if [ -s "$wine_output" ]; then
    say "Wine's own output:"
    sed 's/^/  | /' "$wine_output" >&2
  else
    say "Wine printed nothing."
  fi
}

# Makes a new Windows user: a fresh prefix, set up by wineboot.
make_prefix() {
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/wine-prefix.XXXXXX")
  export WINEPREFIX
  local status=0
  WINEDEBUG=${WINEDEBUG_SETUP:-fixme-all} "${locale[@]}" wineboot --init >"$wine_output" 2>&1 || status=$?
  if [ $status -ne 0 ] || [ ! -d "$WINEPREFIX/drive_c/windows/system32" ]; then
    say "making the Wine prefix $WINEPREFIX failed (wineboot exit status $status)."
    show_wine_output
    return 1
  fi
}

# Runs the program once; its exit status is left in status.
run_program() {
  status=0
  if [ -n "$qtest_log" ]; then
    # Qt Test writes to the log; what reaches standard error is Wine's.
    rm -f "$qtest_log"
    WINEDEBUG=${WINEDEBUG:-fixme-all} "${locale[@]}" wine "${arguments[@]}" >"$wine_output" 2>&1 || status=$?
  else
    WINEDEBUG=${WINEDEBUG:--all} "${locale[@]}" wine "${arguments[@]}" 2> >(tee "$wine_output" >&2) || status=$?
  fi
}

# Whether the run failed: a non-zero status, or a Qt Test program that ended
# without writing its log (Wine may report a crash before main as status 0).
run_failed() {
  [ $status -ne 0 ] || { [ -n "$qtest_log" ] && [ ! -s "$qtest_log" ]; }
}

# What Wine itself prints when it cannot run a program: its loader or its
# prefix is broken (kernel32.dll, start.exe, the configuration directory), or
# its server did not start or broke off. A program's own crash, a missing DLL
# of its own included, is reported otherwise ("wine: Unhandled page fault",
# "err:module:import_dll"), and is a failure of the program.
wine_failures="^wine: (could not (load|find|exec|determine)|cannot|failed to|chdir to|for some mysterious reason|a wine server seems)\
|^wine: '.*' is not owned by you|^wine client error|^wineserver(:| crashed)"

# Whether Wine failed to run the program, rather than the program failing.
wine_failed() {
  run_failed && grep -qE "$wine_failures" "$wine_output"
}

# A failure of Wine's own set-up, never the program's, is tried once more,
# with a new prefix when the prefix is ours.
setup_attempts=2
prepare() {
  [ $own_prefix -eq 1 ] || return 0
  # Tells the Windows test suites that this user's profile is thrown away
  # afterwards, so that they may use its folders as their own.
  export MIRELVA_DISPOSABLE_PROFILE=1
  make_prefix
}

arguments=("$@")
[ -z "$qtest_log" ] || arguments+=(-o "$(windows_path "$qtest_log"),txt")
for attempt in $(seq $setup_attempts); do
  if prepare; then
    run_program
    wine_failed || break
    say "Wine failed to run $1 (exit status $status)."
    show_wine_output
  fi
  if [ "$attempt" -lt $setup_attempts ]; then
    say "a failure of Wine's own, not of the program under test: trying once more$([ $own_prefix -eq 1 ] && echo ' with a new prefix')."
    remove_own_prefix
  else
    say "Wine failed again; giving up."
    exit 125
  fi
done

if [ -n "$qtest_log" ]; then
  if [ -s "$qtest_log" ]; then
    cat "$qtest_log"
  else
    say "$1 wrote nothing to its log $qtest_log: it failed before its first test (a crash in its static initialisation, a missing DLL)."
    [ $status -ne 0 ] || status=1
  fi
  if [ $status -ne 0 ]; then
    say "$1 exited with status $status."
    show_wine_output
  fi
fi
exit $status
