#!/usr/bin/env bash
# The Windows launcher's window under Wine on a virtual display (Xvfb), saved
# as a PNG: the sibling of scripts/screenshot.sh for the Windows build.
# Usage: scripts/screenshot-windows.sh [--dpi DPI] <application folder> <output.png>
#   application folder: the portable folder that scripts/build-windows.sh lays
#   out (MirelvaLauncher.exe with its DLLs)
#   --dpi 192: the screen's dots per inch as Windows reports them (96 is
#   100 %, 192 is 200 %), set in the prefix (HKCU\Control Panel\Desktop,
#   LogPixels) before the launcher starts
# The launcher runs as a new Windows user in a Wine prefix of its own, so it
# shows the shipped default profiles; the window is then closed as a user
# would. Needs wine, xvfb-run, xauth, ImageMagick's import and python3-xlib
# (scripts/build-windows.sh installs them).
set -euo pipefail
dpi=""
if [ "${1:-}" = "--dpi" ]; then
  dpi=${2:-}
  shift 2 || true
fi
if [ $# -ne 2 ] || { [ -n "$dpi" ] && ! [[ "$dpi" =~ ^[0-9]+$ ]]; }; then
  echo "Usage: $0 [--dpi DPI] <application folder> <output.png>" >&2
  exit 2
fi
app=$(cd "$1" && pwd)
output=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$app/MirelvaLauncher.exe" ] || { echo "No MirelvaLauncher.exe in $app: run scripts/build-windows.sh first." >&2; exit 1; }

if [ -z "${MIRELVA_SCREENSHOT_ON_XVFB:-}" ]; then
  MIRELVA_SCREENSHOT_ON_XVFB=1 exec xvfb-run --auto-servernum \
    --server-args="-screen 0 1280x900x24 -nolisten tcp" "$0" ${dpi:+--dpi "$dpi"} "$app" "$output"
fi

export WINEPREFIX
WINEPREFIX=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
"$here/wine-run.sh" wineboot --init >/dev/null 2>&1
if [ -n "$dpi" ]; then
  "$here/wine-run.sh" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wineserver -w # the registry is written to the prefix before the launcher reads it
fi
"$here/wine-run.sh" "$app/MirelvaLauncher.exe" &
launcher=$!
window=$("$here/x11-window.py" find "Mirelva Emulator" 60) \
  || { echo "The launcher's window was not shown within 60 s." >&2; exit 1; }
sleep 1 # let it paint
mkdir -p "$(dirname "$output")"
# With no window manager the window has no frame: trim the empty screen around it.
import -window root -trim +repage "$output"
echo "Screenshot saved to $output"
"$here/x11-window.py" close "$window"
status=0
wait "$launcher" || status=$?
[ $status -eq 0 ] || echo "The launcher ended with exit code $status." >&2
exit $status
