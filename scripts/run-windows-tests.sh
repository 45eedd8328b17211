#!/usr/bin/env bash
# Cross-builds for Windows and lays out the portable folder, the ZIP and the
# installer (scripts/build-windows.sh), then runs the Windows test suites
# under Wine and the checks of the executable, the package and the window.
# Usage: scripts/run-windows-tests.sh [folder]   (build-windows/ by default)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-"$here/build-windows"}")

"$here/scripts/build-windows.sh" "$out"
ctest --test-dir "$out/build" --output-on-failure -j2
