#!/usr/bin/env bash
# Cross-builds the launcher for 64-bit Windows on Debian 12 with MinGW-w64,
# and lays out what Windows users get. Usage: scripts/build-windows.sh [folder]
#
# In the folder (build-windows/ by default):
#   qt/                              the Qt 6.4.2 kit for Windows
#   build/                           the CMake build: MirelvaLauncher.exe, the
#                                    stand-in MirelvaEmu.exe, the Windows test
#                                    suites (ctest runs them under Wine)
#   MirelvaLauncher-<version>-win64/      the portable application folder
#   MirelvaLauncher-<version>-win64.zip   that folder, zipped
#   MirelvaLauncher-<version>-win64.exe   the installer (NSIS)
#
# The kit is unpacked from ../shared/windows-qt/ beside the repository after
# checking its SHA256SUMS; without ../shared it is built from Debian's
# qt6-base source package by scripts/build-windows-qt.sh (about 30 minutes).
# Installs the Debian packages it needs with apt-get when any is missing
# (scripts/install-dependencies.sh windows).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-"$here/build-windows"}")
shared="$here/../shared/windows-qt"
kit_name=qt-6.4.2-x86_64-w64-mingw32

"$here/scripts/install-dependencies.sh" windows

mkdir -p "$out"
kit="$out/qt/$kit_name"
if [ -f "$shared/SHA256SUMS" ]; then
  tarball="$shared/$kit_name.tar.xz"
  sums=$(cat "$shared/SHA256SUMS")
  if [ ! -f "$out/qt/SHA256SUMS" ] || [ "$(cat "$out/qt/SHA256SUMS")" != "$sums" ] || [ ! -d "$kit" ]; then
    echo "Checking and unpacking the Qt kit from $shared"
    (cd "$shared" && sha256sum --check --quiet SHA256SUMS) \
      || { echo "The Qt kit in $shared does not match its SHA256SUMS." >&2; exit 1; }
    rm -rf "$out/qt"
    mkdir -p "$out/qt"
    tar -xJf "$tarball" -C "$out/qt"
    echo "$sums" > "$out/qt/SHA256SUMS"
  fi
elif [ ! -d "$kit" ]; then
  echo "No ready Qt kit: $shared is absent. Building it from Debian's qt6-base source package" \
       "with scripts/build-windows-qt.sh (about 30 minutes on two cores)."
  "$here/scripts/build-windows-qt.sh" "$out/qt-source" "$out/$kit_name.tar.xz"
  mkdir -p "$out/qt"
  tar -xJf "$out/$kit_name.tar.xz" -C "$out/qt"
fi

build="$out/build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DMIRELVA_WINDOWS_QT="$kit" \
  -DMIRELVA_WARNINGS_AS_ERRORS=ON -DMIRELVA_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel 2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="MirelvaLauncher-$version-win64"
rm -rf "${out:?}/$name"
cmake --install "$build" --prefix "$out/$name" --strip >/dev/null
(cd "$build" && cpack -B "$out/packages" >/dev/null)
mv -f "$out/packages/$name.zip" "$out/packages/$name.exe" "$out/"
rm -rf "$out/packages"

echo "Portable folder: $out/$name ($(du -sh "$out/$name" | cut -f1))"
echo "ZIP:             $out/$name.zip ($(du -h "$out/$name.zip" | cut -f1))"
echo "Installer:       $out/$name.exe ($(du -h "$out/$name.exe" | cut -f1))"
