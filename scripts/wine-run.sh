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
# program's exit status.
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
export WINEDEBUG=${WINEDEBUG:--all}
# No prompts to fetch Mono or Gecko: nothing here needs .NET or an HTML engine.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# Wine keeps QT_* variables from Windows programs, so that a Linux desktop's
# Qt settings do not reach them; the ones given here (QT_QPA_PLATFORM, say)
# are meant for the program, and go through Wine's way for such variables.
for name in $(compgen -e | grep '^QT_' || true); do
  export "WINE$name=${!name}"
done
# Wine takes the Windows locale, and with it the code page, from these.
locale=(env LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8)

own_prefix=0
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/wine-prefix.XXXXXX")
  export WINEPREFIX
  own_prefix=1
  # Tells the Windows test suites that this user's profile is thrown away
  # afterwards, so that they may use its folders as their own.
  export MIRELVA_DISPOSABLE_PROFILE=1
fi
cleanup() {
  # Ends whatever the program left running in its own prefix (a detached
  # child, the Wine services) before the prefix goes; in a prefix of yours,
  # other programs may still be running.
  [ $own_prefix -eq 1 ] || return 0
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
[ $own_prefix -eq 0 ] || "${locale[@]}" wineboot --init >/dev/null 2>&1

arguments=("$@")
if [ -n "$qtest_log" ]; then
  rm -f "$qtest_log"
  arguments+=(-o "$(windows_path "$qtest_log"),txt")
fi
status=0
"${locale[@]}" wine "${arguments[@]}" || status=$?
[ -z "$qtest_log" ] || cat "$qtest_log" 2>/dev/null || echo "(the program wrote no log to $qtest_log)"
exit $status
