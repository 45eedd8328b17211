#!/usr/bin/env bash
# What Windows users get, checked from the Linux side and under Wine on a
# virtual display:
#  - the application folder that `cmake --install` lays out holds every DLL
#    that the launcher and its two plugins need beyond Windows itself, and
#    nothing that nothing needs (read with objdump -p);
#  - the NSIS installer installs silently (/S) for the current user and for
#    all users, with a Start Menu entry and an uninstall entry; the launcher
#    runs from the installed folder; the uninstaller removes what was
#    installed and leaves the user's Launcher.ini.
# Usage: check-package.sh <build folder>
set -euo pipefail
. "$(dirname "$0")/checks.sh"
run_on_virtual_display "$@"
build=$(cd "$1" && pwd)

use_scratch_wine_prefix

# The folder: every DLL reached from the launcher and the plugins, and no other.
app="$scratch/app"
cmake --install "$build" --prefix "$app" --strip >/dev/null
imports_of() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }
# Ours to ship: Qt's DLLs and the compiler's; everything else comes with Windows.
is_shipped() { [[ "$1" == Qt6*.dll || "$1" == lib*.dll ]]; }
declare -A reached=()
missing=()
queue=("$app/MirelvaLauncher.exe" "$app/platforms/qwindows.dll" "$app/styles/qwindowsvistastyle.dll")
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  for dll in $(imports_of "$file"); do
    is_shipped "$dll" || continue
    [ -z "${reached[$dll]:-}" ] || continue
    reached[$dll]=1
    if [ -f "$app/$dll" ]; then queue+=("$app/$dll"); else missing+=("$dll"); fi
  done
done
check "every DLL needed is in the folder (missing: ${missing[*]:-none})" test ${#missing[@]} -eq 0
unneeded=()
for file in "$app"/*.dll; do
  [ -n "${reached[$(basename "$file")]:-}" ] || unneeded+=("$(basename "$file")")
done
check "every DLL in the folder is needed (unneeded: ${unneeded[*]:-none})" test ${#unneeded[@]} -eq 0
check "the plugins are the Windows platform and the native style only" \
  test "$(cd "$app" && find platforms styles -type f | sort | tr '\n' ' ')" = "platforms/qwindows.dll styles/qwindowsvistastyle.dll "
check "the launcher's own files" test -f "$app/LauncherDefault.ini" -a -f "$app/LauncherHelp.html"

# The installer, made from the build as scripts/build-windows.sh makes it.
(cd "$build" && cpack -G NSIS -B "$scratch/packages" >/dev/null)
installer=$(find "$scratch/packages" -maxdepth 1 -name '*.exe')
"$wine_run" wineboot --init >/dev/null 2>&1
users="$WINEPREFIX/drive_c/users"
menu_entry="Microsoft/Windows/Start Menu/Programs/Mirelva Emulator Launcher.lnk"

# Installs in the given mode, runs the launcher from the installed folder,
# uninstalls. Its checks are named after the mode.
install_run_uninstall() { # mode folder menu_folder registry_root
  local mode=$1 folder=$2 menu=$3 root=$4
  check "$mode: the installer succeeds silently" "$wine_run" "$installer" /S "/$mode"
  check "$mode: the launcher is installed in $folder" test -f "$folder/MirelvaLauncher.exe"
  check "$mode: with the same files as the folder" \
    diff <(cd "$app" && find . -type f | sort) <(cd "$folder" && find . -type f ! -name Uninstall.exe | sort)
  check "$mode: a Start Menu entry" test -f "$menu/$menu_entry"
  check "$mode: an uninstall entry" bash -c \
    "'$wine_run' reg query '$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MirelvaLauncher' >/dev/null 2>&1"

  "$wine_run" "$folder/MirelvaLauncher.exe" &
  local launcher=$!
  local window
  window=$("$x11_window" find "$launcher_title" 60) || true
  check "$mode: the installed launcher shows its window" test -n "$window"
  if [ -n "$window" ]; then
    close_and_wait "$window" "$launcher"
    check "$mode: and ends with status 0 when closed" test "$closed_status" = 0
  fi
  local user_file
  user_file=$(find "$users" -path '*/AppData/Local/Kestrune/MirelvaEmulator/Launcher.ini')
  check "$mode: the launcher wrote the user's Launcher.ini" test -n "$user_file"

  "$wine_run" "$folder/Uninstall.exe" /S
  # The uninstaller runs on from a copy of itself: wait for it.
  wineserver -w
  check "$mode: uninstalling removes the folder" test ! -e "$folder"
  check "$mode: and the Start Menu entry" test ! -e "$menu/$menu_entry"
  check "$mode: and the uninstall entry" \
    bash -c "! '$wine_run' reg query '$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MirelvaLauncher' >/dev/null 2>&1"
  check "$mode: and leaves the user's Launcher.ini" test -f "$user_file"
}
user_dir=$(find "$users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
install_run_uninstall CurrentUser "$user_dir/AppData/Local/Programs/Mirelva Emulator Launcher" \
  "$user_dir/AppData/Roaming" HKCU
install_run_uninstall AllUsers "$WINEPREFIX/drive_c/Program Files/Mirelva Emulator Launcher" \
  "$WINEPREFIX/drive_c/ProgramData" HKLM
finish
