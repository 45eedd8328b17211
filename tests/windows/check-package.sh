#!/usr/bin/env bash
# What Windows users get, checked from the Linux side and under Wine on a
# virtual display:
#  - the application folder that `cmake --install` lays out holds every DLL
#    that the launcher and its two plugins need beyond Windows itself, and
#    nothing that nothing needs (read with objdump -p);
#  - the NSIS installer takes its standard options as NSIS defines them:
#    /S, /NCRC, /CurrentUser or /AllUsers, and /D=<folder> last, unquoted,
#    with spaces; it installs with a Start Menu entry and one uninstall entry
#    (name, version, publisher, icon, size, uninstall commands, read with
#    `reg query`); the launcher runs from the installed folder; the
#    uninstaller (also with _?=) removes what was installed and leaves the
#    user's Launcher.ini;
#  - installing over an older version (a package made here from the same
#    files with a lower version and one file more) replaces its files, keeps
#    the folder unless /D= names another, keeps Launcher.ini and leaves one
#    uninstall entry, with the new version;
#  - elevated, as Wine runs every program, the installer runs no earlier
#    uninstaller that others than administrators can change: neither one an
#    entry in HKCU names, nor one outside Program Files;
#  - neither the installer nor the uninstaller changes a folder whose
#    launcher is running, and both succeed once it is closed.
# Each failed check says what was expected and what was found.
# Usage: check-package.sh <build folder>
set -euo pipefail
. "$(dirname "$0")/checks.sh"
run_on_virtual_display "$@"
# A command that stops the check itself says so, rather than ending it mute.
set -E
trap 'echo "FAIL: the check stopped at line $LINENO: $BASH_COMMAND"' ERR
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

# The installer, made from the build as scripts/build-windows.sh makes it, and
# an older one: the same files at version 0.9.0, with one more file, which the
# newer version no longer ships (packed quickly: how it is compressed does not
# change what it installs).
(cd "$build" && cpack -G NSIS -B "$scratch/packages" >/dev/null)
installer=$(find "$scratch/packages" -maxdepth 1 -name '*.exe')
# What it holds, as cpack laid it out (stripping stamps the time into each
# binary, so these are the bytes to compare installed files with).
packed=$(find "$scratch/packages/_CPack_Packages" -mindepth 3 -maxdepth 3 -type d -path '*/NSIS/*')
check "the installer holds the application folder's files" \
  diff <(cd "$app" && find . -type f | sort) <(cd "$packed" && find . -type f | sort)
new_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
old_version=0.9.0
mkdir -p "$scratch/retired"
echo "Shipped by $old_version only" > "$scratch/retired/Retired.txt"
(cd "$build" && cpack -G NSIS -B "$scratch/old-packages" -D CPACK_PACKAGE_VERSION=$old_version \
  -D CPACK_NSIS_COMPRESSOR=zlib \
  -D CPACK_PACKAGE_FILE_NAME=MirelvaLauncher-$old_version-win64 \
  -D "CPACK_INSTALLED_DIRECTORIES=$scratch/retired;." >/dev/null)
old_installer=$(find "$scratch/old-packages" -maxdepth 1 -name '*.exe')

"$wine_run" wineboot --init >/dev/null 2>&1
users="$WINEPREFIX/drive_c/users"
user_dir=$(find "$users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
menu_entry="Microsoft/Windows/Start Menu/Programs/Mirelva Emulator Launcher.lnk"
uninstall_keys='Software\Microsoft\Windows\CurrentVersion\Uninstall'
uninstall_key="$uninstall_keys\\MirelvaLauncher"

# The scopes: the registry root of their uninstall entry, the parent of their
# Start Menu folder, their default folder.
declare -A root=([CurrentUser]=HKCU [AllUsers]=HKLM)
declare -A other_root=([CurrentUser]=HKLM [AllUsers]=HKCU)
declare -A menu=([CurrentUser]="$user_dir/AppData/Roaming" [AllUsers]="$WINEPREFIX/drive_c/ProgramData")
declare -A default_folder=(
  [CurrentUser]="$user_dir/AppData/Local/Programs/Mirelva Emulator Launcher"
  [AllUsers]="$WINEPREFIX/drive_c/Program Files/Mirelva Emulator Launcher")

# Runs a Windows program with its command line as typed on Windows: the words
# go unquoted, so that "/D=C:\Two Words" reaches it as NSIS wants it.
run_typed() { # program command-line
  local words
  read -ra words <<< "$2"
  "$wine_run" "$1" "${words[@]}"
}
# A path on drive C: as the Linux side sees it.
linux_path() { # windows-path
  local rest=${1#[Cc]:}
  echo "$WINEPREFIX/drive_c${rest//\\//}"
}
# One value of the uninstall entry in the given root, or nothing.
entry_value() { # root name
  { "$wine_run" reg query "$1\\$uninstall_key" /v "$2" 2>/dev/null || true; } | tr -d '\r' \
    | sed -nE "s/^ +$2 +REG_[A-Z_]+ +//p"
}
# How many uninstall entries in the given root are the launcher's.
entries_in() { # root
  { "$wine_run" reg query "$1\\$uninstall_keys" /s 2>/dev/null || true; } | tr -d '\r' \
    | grep -cE '^ +DisplayName +REG_SZ +Mirelva Emulator Launcher$' || true
}
# expect <description> <expected> <found>: a check that prints both on failure.
expect() {
  if [ "$2" = "$3" ]; then
    check "$1" true
  else
    check "$1 (expected: '$2', found: '${3}')" false
  fi
}
# The same folder, spelled as Windows (any case) or as Linux.
same_folder() { # windows-path linux-path
  local found
  found=$("$wine_run" winepath -u "$1" 2>/dev/null | tr -d '\r')
  [ -n "$found" ] && [ "$found" -ef "$2" ]
}
# The files of a folder but the uninstaller, with their checksums.
installed_files() { (cd "$1" 2>/dev/null && find . -type f ! -name Uninstall.exe -print0 | sort -z | xargs -0 sha256sum) || true; }

# What one installation in the given scope and folder must look like.
check_installed() { # label scope folder version [entries-in-the-other-root]
  local label=$1 scope=$2 folder=$3 version=$4 others=${5:-0}
  local r=${root[$scope]} location
  check "$label: the launcher is installed in $folder" test -f "$folder/MirelvaLauncher.exe"
  if [ -d "$folder" ]; then
    check "$label: with the installer's files (diff of checksums)" \
      diff <(installed_files "$packed") <(installed_files "$folder")
    check "$label: and its uninstaller" test -f "$folder/Uninstall.exe"
  fi
  check "$label: a Start Menu entry" test -f "${menu[$scope]}/$menu_entry"
  expect "$label: one uninstall entry in $r" 1 "$(entries_in "$r")"
  expect "$label: $others in ${other_root[$scope]}" "$others" "$(entries_in "${other_root[$scope]}")"
  location=$(entry_value "$r" InstallLocation)
  check "$label: InstallLocation '$location' is the folder" same_folder "$location" "$folder"
  expect "$label: DisplayName" "Mirelva Emulator Launcher" "$(entry_value "$r" DisplayName)"
  expect "$label: DisplayVersion" "$version" "$(entry_value "$r" DisplayVersion)"
  expect "$label: Publisher" "Kestrune" "$(entry_value "$r" Publisher)"
  expect "$label: DisplayIcon" "$location\\MirelvaLauncher.exe,0" "$(entry_value "$r" DisplayIcon)"
  expect "$label: UninstallString" "\"$location\\Uninstall.exe\" /$scope" "$(entry_value "$r" UninstallString)"
  expect "$label: QuietUninstallString" "\"$location\\Uninstall.exe\" /$scope /S" \
    "$(entry_value "$r" QuietUninstallString)"
  # The folder's size in KiB, give or take what rounding and the file system add.
  local size kib
  size=$(entry_value "$r" EstimatedSize)
  kib=$(( $({ find "$folder" -type f -printf '%s\n' 2>/dev/null || true; } | awk '{ s += $1 } END { print s + 0 }') / 1024 ))
  check "$label: EstimatedSize ${size:-none} is the folder's $kib KiB" \
    test -n "$size" -a $((size)) -ge $((kib * 95 / 100)) -a $((size)) -le $((kib * 105 / 100 + 8))
}

# Starts the installed launcher and waits for its window: its process is left
# in launcher, its window in window (empty when none showed).
start_installed_launcher() { # label folder
  "$wine_run" "$2/MirelvaLauncher.exe" &
  launcher=$!
  window=$("$x11_window" find "$launcher_title" 60) || true
  check "$1: the installed launcher shows its window" test -n "$window"
}
# Closes the launcher that start_installed_launcher started.
close_installed_launcher() { # label
  if [ -n "$window" ]; then
    close_and_wait "$window" "$launcher"
    expect "$1: and ends with status 0 when closed" 0 "$closed_status"
  else
    kill "$launcher" 2>/dev/null || true
  fi
}
# Runs the installed launcher until its window shows, then closes it.
run_installed_launcher() { # label folder
  start_installed_launcher "$@"
  close_installed_launcher "$1"
}

# What an uninstallation must leave: nothing of the installation (the
# uninstaller itself stays where it ran in place, with _?=), and the user's
# Launcher.ini.
check_uninstalled() { # label scope folder [uninstaller-kept]
  local label=$1 scope=$2 folder=$3 kept=${4:-}
  if [ -n "$kept" ]; then
    expect "$label: uninstalling in place leaves only the uninstaller" "./Uninstall.exe" \
      "$(cd "$folder" && find . -type f | tr '\n' ' ' | sed 's/ $//')"
  else
    check "$label: uninstalling removes the folder" test ! -e "$folder"
  fi
  check "$label: and the Start Menu entry" test ! -e "${menu[$scope]}/$menu_entry"
  expect "$label: and the uninstall entry" 0 "$(entries_in "${root[$scope]}")"
  check "$label: and leaves the user's Launcher.ini" test -f "$user_file"
}

# The uninstaller copies itself away and runs on from there: wait for it.
wait_for_wine() { wineserver -w; }

user_file="$user_dir/AppData/Local/Kestrune/MirelvaEmulator/Launcher.ini"

# For the current user, into a folder with spaces given by /D=.
folder='C:\Mirelva Test\Per User'
check "CurrentUser /D=: the installer succeeds" run_typed "$installer" "/S /CurrentUser /D=$folder"
check_installed "CurrentUser /D=" CurrentUser "$(linux_path "$folder")" "$new_version"
check "CurrentUser /D=: not in the default folder" test ! -e "${default_folder[CurrentUser]}"
run_installed_launcher "CurrentUser /D=" "$(linux_path "$folder")"
check "CurrentUser /D=: the launcher wrote the user's Launcher.ini" test -f "$user_file"
# As a user runs it from the folder, without naming the scope.
check "CurrentUser /D=: the uninstaller succeeds" run_typed "$(linux_path "$folder")/Uninstall.exe" "/S"
wait_for_wine
check_uninstalled "CurrentUser /D=" CurrentUser "$(linux_path "$folder")"

# For all users, likewise, and uninstalled in place (_?=, also last).
folder='C:\Mirelva Test\All Users'
check "AllUsers /D=: the installer succeeds" run_typed "$installer" "/NCRC /AllUsers /S /D=$folder"
check_installed "AllUsers /D=" AllUsers "$(linux_path "$folder")" "$new_version"
check "AllUsers /D=: not in the default folder" test ! -e "${default_folder[AllUsers]}"
run_installed_launcher "AllUsers /D=" "$(linux_path "$folder")"
check "AllUsers /D=: the uninstaller succeeds in place" \
  run_typed "$(linux_path "$folder")/Uninstall.exe" "/S _?=$folder"
check_uninstalled "AllUsers /D=" AllUsers "$(linux_path "$folder")" uninstaller-kept
rm -rf "$(linux_path 'C:\Mirelva Test')"

# The user's settings, which no installer or uninstaller may touch.
settings_of_user() { sha256sum < "$user_file" 2>/dev/null || echo "no Launcher.ini"; }
settings_sum=$(settings_of_user)

# An upgrade for the current user, in the default folder: the earlier
# installation's folder is kept and its files replaced. Its uninstaller is not
# run, since the installer runs elevated (see the planted entries below), so
# the file only the earlier version shipped stays.
folder=${default_folder[CurrentUser]}
check "CurrentUser upgrade: $old_version installs" run_typed "$old_installer" "/S /CurrentUser"
check "CurrentUser upgrade: $old_version is in the default folder, with its retired file" \
  test -f "$folder/MirelvaLauncher.exe" -a -f "$folder/Retired.txt"
expect "CurrentUser upgrade: $old_version's entry" "$old_version" "$(entry_value HKCU DisplayVersion)"
echo "changed by hand" >> "$folder/LauncherHelp.html"
check "CurrentUser upgrade: $new_version installs over it" run_typed "$installer" "/S /CurrentUser"
check "CurrentUser upgrade: the file only $old_version shipped stays" test -f "$folder/Retired.txt"
rm -f "$folder/Retired.txt"
check_installed "CurrentUser upgrade" CurrentUser "$folder" "$new_version"
expect "CurrentUser upgrade: the user's Launcher.ini is unchanged" "$settings_sum" "$(settings_of_user)"

# An upgrade for all users from the default folder to another given by /D=:
# the earlier folder goes (its uninstaller, inside Program Files, runs and
# takes the retired file too), and so does its entry.
old_folder=${default_folder[AllUsers]}
folder='C:\Mirelva Moved'
check "AllUsers upgrade: $old_version installs" run_typed "$old_installer" "/S /AllUsers"
check "AllUsers upgrade: $old_version is in the default folder" test -f "$old_folder/MirelvaLauncher.exe"
check "AllUsers upgrade: $new_version installs over it with /D=" run_typed "$installer" "/S /AllUsers /D=$folder"
check_installed "AllUsers upgrade" AllUsers "$(linux_path "$folder")" "$new_version" 1
check "AllUsers upgrade: the earlier folder is gone" test ! -e "$old_folder"
check "AllUsers upgrade: the current user's installation is untouched" \
  diff <(installed_files "$packed") <(installed_files "${default_folder[CurrentUser]}")
# The current user's uninstaller, run from its folder without naming the
# scope, takes the scope whose entry names its folder, and leaves the other.
check "CurrentUser beside AllUsers: the uninstaller succeeds" \
  run_typed "${default_folder[CurrentUser]}/Uninstall.exe" "/S"
wait_for_wine
check_uninstalled "CurrentUser beside AllUsers" CurrentUser "${default_folder[CurrentUser]}"
expect "CurrentUser beside AllUsers: the entry for all users stays" 1 "$(entries_in HKLM)"
check "CurrentUser beside AllUsers: and so does their installation" \
  diff <(installed_files "$packed") <(installed_files "$(linux_path "$folder")")
# Uninstalled with the entry's own QuietUninstallString, "<uninstaller>" /AllUsers /S.
quiet=$(entry_value HKLM QuietUninstallString)
uninstaller=${quiet#\"}
uninstaller=${uninstaller%%\"*}
check "AllUsers upgrade: the QuietUninstallString succeeds" run_typed "$uninstaller" "${quiet##*\" }"
wait_for_wine
check_uninstalled "AllUsers upgrade" AllUsers "$(linux_path "$folder")"
expect "AllUsers upgrade: the user's Launcher.ini is unchanged" "$settings_sum" "$(settings_of_user)"

# Wine runs every program with administrator rights, as an administrator's
# installer runs on Windows, whichever scope is chosen. Elevated, the
# installer must not run an earlier uninstaller that others than
# administrators could have changed or pointed an entry at. The planted
# uninstaller only leaves a mark beside itself.
planted='C:\Planted'
planted_dir=$(linux_path "$planted")
mkdir -p "$planted_dir" "$scratch/planted-source"
cat > "$scratch/planted-source/mark.nsi" <<'NSI'
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
OutFile Uninstall.exe
Section
  FileOpen $0 "$EXEDIR\Ran.txt" w
  FileClose $0
SectionEnd
NSI
(cd "$scratch/planted-source" && makensis -V1 mark.nsi >/dev/null)
plant_entry() { # root
  cp "$scratch/planted-source/Uninstall.exe" "$planted_dir/"
  "$wine_run" reg add "$1\\$uninstall_key" /v InstallLocation /d "$planted" /f >/dev/null 2>&1
  "$wine_run" reg add "$1\\$uninstall_key" /v UninstallString /d "\"$planted\\Uninstall.exe\" /S" /f >/dev/null 2>&1
}

# The current user's entry (HKCU), which any of the user's programs can
# change: the installer installs into the folder it names, but does not run
# the uninstaller found there.
plant_entry HKCU
check "CurrentUser over a planted entry: the installer succeeds" run_typed "$installer" "/S /CurrentUser"
check "CurrentUser over a planted entry: the planted uninstaller did not run" test ! -e "$planted_dir/Ran.txt"
check_installed "CurrentUser over a planted entry" CurrentUser "$planted_dir" "$new_version"
check "CurrentUser over a planted entry: the uninstaller succeeds" \
  run_typed "$planted_dir/Uninstall.exe" "/S _?=$planted"
rm -rf "$planted_dir"

# The entry for all users (HKLM) naming a folder outside Program Files, which
# others than administrators may write: the new installation goes elsewhere,
# and the earlier one stays untouched.
mkdir -p "$planted_dir"
plant_entry HKLM
folder='C:\Mirelva Elsewhere'
check "AllUsers over an entry outside Program Files: the installer succeeds" \
  run_typed "$installer" "/S /AllUsers /D=$folder"
check "AllUsers over an entry outside Program Files: its uninstaller did not run" test ! -e "$planted_dir/Ran.txt"
check "AllUsers over an entry outside Program Files: its folder is untouched" \
  cmp "$scratch/planted-source/Uninstall.exe" "$planted_dir/Uninstall.exe"
check_installed "AllUsers over an entry outside Program Files" AllUsers "$(linux_path "$folder")" "$new_version"
check "AllUsers over an entry outside Program Files: the uninstaller succeeds" \
  run_typed "$(linux_path "$folder")/Uninstall.exe" "/S _?=$folder"
rm -rf "$planted_dir" "$(linux_path "$folder")"

# A launcher running from the folder: neither the installer (here the older
# one, which would add its retired file) nor the uninstaller changes a thing;
# silent, both fail with status 2. Once it is closed, both succeed.
folder=${default_folder[CurrentUser]}
check "Launcher running: $new_version installs" run_typed "$installer" "/S /CurrentUser"
location=$(entry_value HKCU InstallLocation)
start_installed_launcher "Launcher running" "$folder"
before=$(installed_files "$folder")
status=0
run_typed "$old_installer" "/S /CurrentUser" || status=$?
expect "Launcher running: the installer fails with status 2" 2 "$status"
expect "Launcher running: the installer changed no file" "$before" "$(installed_files "$folder")"
expect "Launcher running: nor the entry" "$new_version" "$(entry_value HKCU DisplayVersion)"
status=0
run_typed "$folder/Uninstall.exe" "/S _?=$location" || status=$?
expect "Launcher running: the uninstaller fails with status 2" 2 "$status"
expect "Launcher running: the uninstaller changed no file" "$before" "$(installed_files "$folder")"
expect "Launcher running: nor the entry" "$new_version" "$(entry_value HKCU DisplayVersion)"
close_installed_launcher "Launcher running"
check "Launcher closed: the installer succeeds" run_typed "$old_installer" "/S /CurrentUser"
expect "Launcher closed: the installed version" "$old_version" "$(entry_value HKCU DisplayVersion)"
check "Launcher closed: the uninstaller succeeds" run_typed "$folder/Uninstall.exe" "/S _?=$location"
check "Launcher closed: only the uninstaller is left" test "$(cd "$folder" && find . -type f)" = ./Uninstall.exe
trap - ERR
finish
