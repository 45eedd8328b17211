#!/usr/bin/env bash
# Installs the Debian 12 packages that one purpose needs, skipping the update
# and install when every one of them is already there. Each list is complete
# for a fresh, minimal Debian 12 (debootstrap --variant=minbase).
#
# Usage: scripts/install-dependencies.sh <purpose>
#   run   build the launcher and the stand-in emulator, and start them, on a
#         display or, without one, on a virtual display for a screenshot
#         (scripts/start-launcher.sh, scripts/screenshot.sh)
#   test  everything "run" needs, and what the test suite, the sanitizer run,
#         the fuzzer and the Debian package need (scripts/run-tests.sh,
#         scripts/run-sanitized-tests.sh, scripts/run-fuzzer.sh, cpack -G DEB)
#   windows  the Windows cross-build, its Qt kit, its packages and its tests
#         under Wine (scripts/build-windows.sh, scripts/build-windows-qt.sh,
#         scripts/run-windows-tests.sh)
set -euo pipefail

usage() {
  echo "Usage: $0 run|test|windows" >&2
  exit 2
}
[ $# -eq 1 ] || usage

build=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libxcb1-dev         # asking an X11 window manager to activate the window at a given time
)
virtual_display=(
  xvfb xauth          # a virtual display for a machine without one
  imagemagick         # the screenshot
  python3-xlib        # finding and closing the window on the virtual display
)

case "$1" in
  run)
    packages=("${build[@]}" "${virtual_display[@]}")
    ;;
  test)
    packages=(
      "${build[@]}" "${virtual_display[@]}"
      util-linux                             # setpriv, to run a test step as another user
      dpkg-dev file                          # cpack -G DEB: dpkg-shlibdeps, and file to find the binaries
      lintian                                # checking the package
      desktop-file-utils appstream           # validators of the desktop entry and the AppStream data
      binutils-mingw-w64-x86-64              # windres, to check the Windows resource file,
      gcc-mingw-w64-x86-64-posix             # with the MinGW preprocessor and headers it includes
      clang libclang-rt-14-dev               # the fuzzer
      sway qt6-wayland                       # a headless Wayland compositor, and Qt running natively on it
      libwayland-dev wayland-protocols       # the test client that asks the compositor for an activation token
      openbox                                # an X11 window manager that keeps focus from being stolen
      mutter                                 # GNOME's compositor, headless: its startup sequences, and a
                                             # keyboard through its remote-desktop interface (python3-gi)
      dbus-daemon at-spi2-core               # the accessibility test: a private session bus and AT-SPI registry
      python3-gi gir1.2-atspi-2.0 xdotool    # its driver reads the tree over AT-SPI and types the keys
    )
    ;;
  windows)
    packages=(
      cmake ninja-build qt6-base-dev qt6-base-dev-tools  # moc, rcc, uic and their CMake packages, same Qt version
      g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
      dpkg-dev xz-utils                      # fetching and unpacking Qt's source, unpacking the kit
      wine wine64                            # running the Windows programs and the test suites
      nsis                                   # the installer
      icoutils                               # wrestool, to check the icon resource
      xdotool "${virtual_display[@]}"        # the launcher's window on a virtual display
    )
    ;;
  *)
    usage
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
