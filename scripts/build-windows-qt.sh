#!/usr/bin/env bash
# Builds the Qt kit for 64-bit Windows (x86_64-w64-mingw32) that
# scripts/build-windows.sh uses when no ready copy lies in ../shared/windows-qt/:
# Qt Base built with Debian's MinGW-w64 compiler from Debian's own qt6-base
# source package, the same version as the host's qt6-base-dev (whose moc, rcc
# and uic the kit uses). About 30 minutes on two cores.
#
# Usage: scripts/build-windows-qt.sh [--configure-only] [work folder] [kit tarball]
#   work folder   where the source is fetched and built (default: a new temporary folder)
#   kit tarball   the result, qt-<version>-x86_64-w64-mingw32.tar.xz in the work folder by default;
#                 it unpacks to a relocatable kit folder of that name
#   --configure-only   fetch the source and configure the build, then stop
#
# Left out, as the launcher needs none of it: OpenGL (software rendering),
# tablet events (Debian's source drops the wintab header), SQL, printing,
# D-Bus, XML, Concurrent and OpenSSL.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
configure_only=0
if [ "${1:-}" = "--configure-only" ]; then
  configure_only=1
  shift
fi
work=$(realpath -m "${1:-"$(mktemp -d)"}")

# The tools, all Debian packages; the host's Qt tells which source to build.
"$here/scripts/install-dependencies.sh" windows
source_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)  # e.g. 6.4.2+dfsg-10
qt_version=${source_version%%+*}                                      # e.g. 6.4.2
qt_version=${qt_version%%-*}
name="qt-$qt_version-x86_64-w64-mingw32"
out=$(realpath -m "${2:-"$work/$name.tar.xz"}")

# The source package comes through source entries made from the machine's
# own Debian package entries (the same mirrors, suites and keys, as deb-src),
# kept with their package lists in the work folder so that the machine's apt
# set-up stays as it was. This script names no host of its own.
. /etc/os-release
apt_dir="$work/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  awk -v codename="$VERSION_CODENAME" '
    BEGIN { RS = ""; ORS = "" }
    {
      n = split($0, lines, "\n"); types = ""; suites = ""; enabled = "yes"
      for (i = 1; i <= n; i++) {
        if (lines[i] ~ /^Types:/) types = lines[i] " "
        if (lines[i] ~ /^Suites:/) suites = lines[i] " "
        if (lines[i] ~ /^Enabled:[ \t]*no/) enabled = "no"
      }
      if (enabled == "no" || types !~ /[: ]deb / || suites !~ "[: ]" codename "[- ]") next
      for (i = 1; i <= n; i++) {
        line = lines[i] ~ /^Types:/ ? "Types: deb-src" : lines[i]
        if (line !~ /^#/) print line "\n"
      }
      print "\n"
    }' "$file"
done > "$apt_dir/sources.list.d/debian-src.sources"
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] || continue
  sed -n "s/^deb \(.* $VERSION_CODENAME\(-[a-z]*\)\? .*\)/deb-src \1/p" "$file"
done > "$apt_dir/sources.list.d/debian-src.list"
apt_private=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
             -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
apt-get "${apt_private[@]}" update -qq
[ -n "$(apt-cache "${apt_private[@]}" showsrc qt6-base 2>/dev/null)" ] \
  || { echo "No source package qt6-base, even through source entries made from this machine's Debian entries:" >&2
       cat "$apt_dir"/sources.list.d/* >&2; exit 1; }

mkdir -p "$work"
cd "$work"
source_dir="qtbase-everywhere-src-$qt_version"
if [ ! -d "$source_dir" ]; then
  apt-get "${apt_private[@]}" source --download-only "qt6-base=$source_version"
  tar -xf qt6-base_"${source_version%-*}".orig.tar.xz
fi

# OpenGL off takes the dynamic GL loader with it, which the Windows platform
# plugin would otherwise still reference.
rm -rf build install
cmake -S "$source_dir" -B build -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$work/install/$name" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
  -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_tabletevent=OFF -DFEATURE_openssl=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
if [ $configure_only -eq 1 ]; then
  echo "Configured in $work/build; run this script again without --configure-only to build the kit."
  exit 0
fi
ninja -C build -j 2
cmake --install build

# Relocatable: the kit carries its own copy of the toolchain file, found next
# to Qt's toolchain file, and its pkg-config files find their prefix.
kit="$work/install/$name"
find "$kit/bin" "$kit/plugins" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-debug {} \;
cp "$here/cmake/mingw-w64-x86_64.cmake" "$kit/lib/cmake/mingw-w64-x86_64-toolchain.cmake"
sed -i 's#^set(__qt_initially_configured_toolchain_file ".*")#set(__qt_initially_configured_toolchain_file "${CMAKE_CURRENT_LIST_DIR}/../mingw-w64-x86_64-toolchain.cmake")#' \
  "$kit/lib/cmake/Qt6/qt.toolchain.cmake"
sed -i "s#^prefix=.*#prefix=\${pcfiledir}/../..#" "$kit"/lib/pkgconfig/*.pc
sed -i 's#^HostData=.*#HostData=#' "$kit/bin/target_qt.conf"
mkdir -p "$(dirname "$out")"
tar -C "$work/install" -cf - "$name" | xz -T2 -6 > "$out"
echo "Qt kit: $out"
