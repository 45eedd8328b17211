#!/usr/bin/env bash
# Checks the launcher's Windows executable from the outside, as Explorer and
# Windows see it: a GUI program (no console window), the icon IDI_ICON1 in six
# sizes from 16 to 256 pixels, and the version resource with the product's
# name, version and description. Uses objdump -p and wrestool (icoutils).
# Usage: check-executable.sh <MirelvaLauncher.exe> <version>
set -euo pipefail
. "$(dirname "$0")/checks.sh"
exe=$1
version=$2

headers=$(x86_64-w64-mingw32-objdump -p "$exe")
check "GUI subsystem" grep -Eq '^Subsystem[[:space:]]+00000002' <<<"$headers"

resources=$(wrestool --list "$exe")
check "an icon group named IDI_ICON1" grep -q -- "--type=14 --name='IDI_ICON1'" <<<"$resources"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
wrestool --extract --type=14 --name=IDI_ICON1 "$exe" > "$scratch/icon.ico"
sizes=$(icotool --list "$scratch/icon.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' | sort -n | tr '\n' ' ')
check "six icon sizes, 16 to 256 (found: $sizes)" test "$sizes" = "16x16 32x32 48x48 64x64 128x128 256x256 "

# The version resource's strings are UTF-16.
strings_found=$(wrestool --extract --raw --type=16 "$exe" | strings --encoding=l)
value_of() { grep -A1 -x "$1" <<<"$strings_found" | tail -n 1; }
check "ProductName" test "$(value_of ProductName)" = "Mirelva Emulator Launcher"
check "FileDescription" test "$(value_of FileDescription)" = "Mirelva Emulator Launcher"
check "ProductVersion $version" test "$(value_of ProductVersion)" = "$version"
check "FileVersion $version" test "$(value_of FileVersion)" = "$version"
finish
