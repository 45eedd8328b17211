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

# Closes a window as its close button would, once it has had a moment to
# settle as a user's click would give it, and waits up to 20 s for the
# process, a child of this shell, to end. Its exit status is left in
# closed_status; "running" when it did not end (it is then killed).
close_and_wait() { # window pid
  sleep 1
  "$x11_window" close "$1"
  for _ in $(seq 200); do
    kill -0 "$2" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$2" 2>/dev/null; then
    closed_status=running
    kill "$2" 2>/dev/null || true
    return
  fi
  closed_status=0
  wait "$2" || closed_status=$?
}
