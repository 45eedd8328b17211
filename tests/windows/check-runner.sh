#!/usr/bin/env bash
# scripts/wine-run.sh tells Wine's own failures from the program's:
#  - a Qt Test program that crashes before main (so before it opens its log)
#    is started once and reported as failed, with its own exit status;
#  - a run that Wine itself cannot make, told by Wine's own messages, is tried
#    once more and then given up with status 125 (shown with a stand-in for
#    wine that prints what Wine prints when kernel32.dll cannot be loaded).
# Usage: check-runner.sh <program that crashes before main>
set -euo pipefail
. "$(dirname "$0")/checks.sh"
crashing=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unset WINEPREFIX

# runs <label> <command...>: runs the command through wine-run.sh with a
# Qt Test log, counting its starts in $scratch/starts; leaves its exit status
# in status and its output in $scratch/output.
runs() {
  local label=$1
  shift
  rm -f "$scratch/starts" "$scratch/log.txt"
  status=0
  MIRELVA_STARTS_FILE="Z:$scratch/starts" \
    "$wine_run" --qtest-log "$scratch/log.txt" "$@" >"$scratch/output" 2>&1 || status=$?
  starts=$(cat "$scratch/starts" 2>/dev/null | wc -l)
  sed "s/^/  $label | /" "$scratch/output" | grep -F 'wine-run:' || true
}

# Without a display Wine's debugger prints the crash rather than waiting in
# a dialog.
DISPLAY='' WAYLAND_DISPLAY='' runs crash "$crashing"
check "a crash before main is started once (started $starts times)" test "$starts" -eq 1
check "and is a failure of the program (status $status, not 0 nor Wine's 125)" \
  test "$status" -ne 0 -a "$status" -ne 125
check "and is not taken for Wine's" bash -c "! grep -q 'trying once more' '$scratch/output'"

# The stand-in: wineboot makes the prefix's folders; wine counts its starts
# and fails as Wine does without its kernel32.dll.
mkdir -p "$scratch/bin"
cat > "$scratch/bin/wineboot" <<'SH'
#!/bin/sh
mkdir -p "$WINEPREFIX/drive_c/windows/system32"
SH
cat > "$scratch/bin/wine" <<'SH'
#!/bin/sh
echo started >> "${MIRELVA_STARTS_FILE#Z:}"
echo "wine: could not load kernel32.dll, status c0000135" >&2
exit 1
SH
printf '#!/bin/sh\nexit 0\n' > "$scratch/bin/wineserver"
chmod +x "$scratch/bin/"*
PATH="$scratch/bin:$PATH" runs broken-wine program.exe
check "Wine's own failure is tried twice (started $starts times)" test "$starts" -eq 2
check "and then given up with status 125 (status $status)" test "$status" -eq 125
finish
