#!/usr/bin/env bash
# Times the launcher's start, from process start to the first paint of its
# window, against a bare Qt window with the same widgets and rows
# (bench/bench_bare_window.cpp), on a virtual display (Xvfb): for the shipped
# LauncherDefault.ini and for 1,000, 10,000 and 100,000 profiles. Prints the
# medians of alternating runs and their ratio. Not a test: it prints figures.
# The Windows build's case, under Wine, is scripts/bench-startup-windows.sh.
#
# Usage: scripts/bench-startup.sh [options] [build folder]
#   --rounds N          runs per program and case (default: 41 up to 1,000
#                       profiles, 21 up to 10,000, 11 above)
#   --counts A,B,...    profile counts besides the shipped file
#                       (default 1000,10000,100000)
#   --instructions      also count instructions with valgrind's callgrind
#                       (a few minutes; needs valgrind)
#   --compare PATH      also time another launcher, for example a build of the
#                       code before a change, in the same alternation (the
#                       figures are labelled with the launchers' folder names)
#
# It builds MirelvaLauncher and bench_bare_window in the build folder (default
# build/). Every start gets temporary XDG_DATA_HOME and XDG_RUNTIME_DIR
# folders, so your own Launcher.ini is never read or written.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

build="$here/build"
instructions=0
options=()
compared=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds|--counts) options+=("$1" "$2"); shift 2 ;;
    --instructions) instructions=1; shift ;;
    --compare) compared+=(--launcher "$(realpath "$2")"); shift 2 ;;
    -*) echo "Unknown option $1; see the top of $0" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done

missing=()
{ command -v Xvfb && command -v xvfb-run; } >/dev/null || missing+=(xvfb)
command -v xauth >/dev/null || missing+=(xauth)
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || missing+=(python3-xlib)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Skipped: the start-up benchmark needs a virtual display; missing: ${missing[*]}" \
       "(scripts/install-dependencies.sh run installs them)."
  exit 0
fi
if [ $instructions -eq 1 ]; then
  if command -v valgrind >/dev/null; then
    options+=(--instructions)
  else
    echo "valgrind is not installed: counting no instructions (apt-get install valgrind)."
  fi
fi

[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel 2 --target MirelvaLauncher bench_bare_window >/dev/null
build=$(cd "$build" && pwd)

echo "Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
exec xvfb-run --auto-servernum --server-args="-screen 0 1280x900x24 -nolisten tcp" \
  /usr/bin/python3 "$here/bench/bench_startup.py" "${compared[@]}" --launcher "$build/MirelvaLauncher" \
  --bare "$build/bench/bench_bare_window" --shipped "$build/LauncherDefault.ini" "${options[@]}"
