#!/usr/bin/env bash
# The portable launcher on a real window under Wine, on a virtual display
# (Xvfb), driven as a user would: it shows its window; Launch starts the
# stand-in emulator with the selected profile's arguments; a second start
# brings the window forward and exits 0; closing the window writes the user's
# Launcher.ini, with CR LF line ends, under %LOCALAPPDATA%.
# Usage: check-window.sh <build folder>
set -euo pipefail
. "$(dirname "$0")/checks.sh"
run_on_virtual_display "$@"
build=$(cd "$1" && pwd)

use_scratch_wine_prefix
app="$scratch/Mirelva Launcher"
cmake --install "$build" --prefix "$app" >/dev/null
cp "$build/MirelvaEmu.exe" "$app/"
"$wine_run" wineboot --init >/dev/null 2>&1

start=$(date +%s%N)
"$wine_run" "$app/MirelvaLauncher.exe" &
launcher=$!
window=$("$x11_window" find "$launcher_title" 60) || true
check "the launcher shows its window" test -n "$window"
[ -n "$window" ] || finish
echo "Start to window: $(( ($(date +%s%N) - start) / 1000000 )) ms"

# Launch, through its mnemonic, with the window focused by a click on its
# margin: the stand-in's window opens, sized by the first profile's -windowsize.
xdotool mousemove --window "$window" 6 6 click 1
xdotool key alt+l
standin=$("$x11_window" find "$standin_title" 30) || true
check "Launch starts the stand-in emulator" test -n "$standin"
check "the stand-in's window lies above the launcher's" test "$("$x11_window" top "$window" "$standin")" = "$standin"

check "a second start exits 0" "$wine_run" "$app/MirelvaLauncher.exe"
check "and brings the launcher's window forward" test "$("$x11_window" top "$window" "$standin")" = "$window"
"$x11_window" close "$standin"

# The exact arguments, as a program that records them receives them.
cp "$build/tests/recording_emulator.exe" "$app/MirelvaEmu.exe"
xdotool mousemove --window "$window" 6 6 click 1
xdotool key alt+l
for _ in $(seq 100); do
  [ -s "$app/launches.txt" ] && break
  sleep 0.1
done
check "Launch passes the first profile's arguments" \
  test "$(tr '\037' ' ' < "$app/launches.txt")" = "-windowsize 720x1280 -ppi 320 -input touch"

close_and_wait "$window" "$launcher"
check "closing the window ends the launcher with status 0" test "$closed_status" = 0
user_file=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Kestrune/MirelvaEmulator/Launcher.ini')
check "closing wrote %LOCALAPPDATA%\\Kestrune\\MirelvaEmulator\\Launcher.ini" test -n "$user_file"
check "with CR LF line ends" grep -q $'^\\[Profile\\]\r$' "$user_file"
check "and no line without CR" test "$(grep -c $'[^\r]$' "$user_file")" = 0
finish
