#!/usr/bin/env bash
# The Windows case of the start-up benchmark (scripts/bench-startup.sh): the
# cross-built launcher against the bare Qt window (bench/bench_bare_window.cpp)
# built with the same kit and run from the same folder, so with the same DLLs,
# both under Wine on a virtual display (Xvfb). Times each from process start
# to the first paint of its window, in alternating runs with the shipped
# LauncherDefault.ini, and prints the medians and their ratios, with the
# processor time each has used by then (which a busy machine changes less
# than the time) and the memory each then holds. Not a test: it prints figures.
#
# Usage: scripts/bench-startup-windows.sh [options] [folder]
#   --rounds N       runs per program (default 31)
#   --compare PATH   also time another launcher, MirelvaLauncher.exe in an
#                    application folder (for example one laid out from the
#                    code before a change), in the same alternation (labelled
#                    with its folder's name)
#
# The folder (build-windows/ by default) is the one scripts/build-windows.sh
# makes, whose Qt kit this uses: run that first. The benchmark's own build
# goes into its bench/ folder, and the application folder it times into
# bench/<folder's name>/, laid out as the shipped one is (stripped). All runs
# share one new Wine prefix, whose server keeps running between them, and the
# launcher's files there are removed after every run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

out="$here/build-windows"
options=()
compared=()
compare_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) options+=(--rounds "$2"); shift 2 ;;
    --compare) compared+=(--launcher "$(realpath "$2")"); compare_options+=("$1" "$(realpath "$2")"); shift 2 ;;
    -*) echo "Unknown option $1; see the top of $0" >&2; exit 2 ;;
    *) out=$1; shift ;;
  esac
done
out=$(realpath -m "$out")

if [ -z "${MIRELVA_BENCH_ON_XVFB:-}" ]; then
  missing=()
  command -v wine >/dev/null || missing+=(wine)
  { command -v Xvfb && command -v xvfb-run; } >/dev/null || missing+=(xvfb)
  command -v xauth >/dev/null || missing+=(xauth)
  /usr/bin/python3 -c 'import Xlib' 2>/dev/null || missing+=(python3-xlib)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Skipped: the Windows start-up benchmark needs Wine and a virtual display; missing: ${missing[*]}" \
         "(scripts/install-dependencies.sh windows installs them)."
    exit 0
  fi
  kit=$(find "$out/qt" -mindepth 1 -maxdepth 1 -type d -name 'qt-*-w64-mingw32' 2>/dev/null | head -n 1)
  [ -n "$kit" ] || { echo "No Qt kit for Windows in $out/qt: run scripts/build-windows.sh first." >&2; exit 1; }

  build="$out/bench"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DMIRELVA_WINDOWS_QT="$kit" \
    -DMIRELVA_BUILD_TESTS=OFF -DMIRELVA_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$build" --parallel 2 --target MirelvaLauncher bench_bare_window >/dev/null
  app="$build/$(basename "$out")"
  rm -rf "$app"
  cmake --install "$build" --prefix "$app" --strip >/dev/null
  x86_64-w64-mingw32-strip -o "$app/bench_bare_window.exe" "$build/bench/bench_bare_window.exe"

  MIRELVA_BENCH_ON_XVFB=1 exec xvfb-run --auto-servernum --server-args="-screen 0 1280x900x24 -nolisten tcp" \
    "$0" "${options[@]}" "${compare_options[@]}" "$out"
fi

app="$out/bench/$(basename "$out")"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/bench-wine.XXXXXX")
trap 'wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
wineserver -p # kept running between the runs: no start waits for it
LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 wineboot --init >/dev/null 2>&1

echo "Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $(wine --version)"
/usr/bin/python3 "$here/bench/bench_startup.py" --wine "$WINEPREFIX" "${compared[@]}" \
  --launcher "$app/MirelvaLauncher.exe" --bare "$app/bench_bare_window.exe" \
  --shipped "$app/LauncherDefault.ini" "${options[@]}"
