# Shared by the Windows checks in this folder, which are sourced bash scripts
# run by CTest on the Linux side of the cross-build: counting checks, and
# running the launcher under Wine on a virtual display.

passes=0
failures=0

# check <description> <command...>: runs the command; it must succeed.
check() {
  local what=$1
  shift
  if "$@"; then
    echo "PASS: $what"
    passes=$((passes + 1))
  else
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}

# Prints the closing count and exits non-zero when a check failed.
finish() {
  echo "$passes passed, $failures failed"
  [ "$failures" -eq 0 ]
}

# The repository's scripts, next to this folder's parent.
scripts_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)
wine_run="$scripts_dir/wine-run.sh"
x11_window="$scripts_dir/x11-window.py"

# Runs the rest of the calling script once more on a virtual display.
run_on_virtual_display() {
  if [ -z "${MIRELVA_ON_XVFB:-}" ]; then
    MIRELVA_ON_XVFB=1 exec xvfb-run --auto-servernum --server-args="-screen 0 1280x900x24 -nolisten tcp" \
      "$0" "$@"
  fi
}

# The launcher's window title, and its stand-in emulator's.
launcher_title="Mirelva Emulator"
standin_title="Mirelva Emulator (stand-in)"

# Waits up to the given tenths of a second for a process to end.
ends_within() { # pid tenths
  for _ in $(seq "$2"); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$1" 2>/dev/null
}

# Closes the launcher's window as its close button would, once it has had a
# moment to settle, and waits for the process (a child of this shell, started
# through wine-run.sh) to end; its exit status is left in closed_status.
# Under Wine without a window manager the close button's message is now and
# then lost; the window is then closed as Windows closes a program's windows
# from outside (WM_CLOSE, through taskkill without /F), and that is said. A
# launcher that still does not end is killed, with closed_status "running".
close_and_wait() { # window pid
  sleep 1
  "$x11_window" close "$1"
  if ! ends_within "$2" 100; then
    echo "NOTE: the close button's message was lost under Wine; closing with WM_CLOSE (taskkill)"
    "$wine_run" taskkill /IM MirelvaLauncher.exe >/dev/null 2>&1 || true
  fi
  if ! ends_within "$2" 200; then
    closed_status=running
    wineserver -k 2>/dev/null || true
    return
  fi
  closed_status=0
  wait "$2" || closed_status=$?
}

# Makes a scratch folder ($scratch) holding a Wine prefix of its own, and
# ends Wine and removes both when the calling script exits.
use_scratch_wine_prefix() {
  scratch=$(mktemp -d)
  export WINEPREFIX="$scratch/prefix"
  trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
}
