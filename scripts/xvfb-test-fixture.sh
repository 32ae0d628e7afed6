#!/usr/bin/env bash
# The X display fixture of the tests: a virtual X server (Xvfb) with a window
# manager (openbox) for one ctest run, started before the screenshot suites'
# run on a real display and stopped after it.
#
#   xvfb-test-fixture.sh setup STATE_ROOT
#   xvfb-test-fixture.sh cleanup STATE_ROOT
#
# A run is the ctest process that starts this script (our parent), named
# "<pid>-<start time>" as in pg-test-fixture.sh. Each run has its own server
# on a display number the server picks free itself (-displayfd), and its own
# state folder, STATE_ROOT/run-<run>, holding
#   display   the display name (":N"), written once the window manager runs
#   pids      the server's and the window manager's process ids
# A GUI test finds its run's folder by its nearest ancestor's name under
# STATE_ROOT (tests/gui_main.cpp). setup first stops the servers of runs that
# ended without their cleanup.
set -euo pipefail
cmd=${1:?setup or cleanup}
root=${2:?state folder}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/ctest-run.sh
. "$here/lib/ctest-run.sh"

# Stops the processes a state folder names (each only while it is still the
# process that was started: same pid and start time), then removes the folder.
stop_run() {
  local folder=$1 pid start
  if [ -f "$folder/pids" ]; then
    while read -r pid start; do
      [ -n "$pid" ] && [ "$(start_time "$pid")" = "$start" ] && kill "$pid" 2>/dev/null || true
    done <"$folder/pids"
  fi
  rm -rf "$folder"
}

remove_stale() {
  local path name
  for path in "$root"/run-*; do
    [ -e "$path" ] || continue
    name=${path#"$root"/run-}
    [[ $name =~ ^[0-9]+-[0-9]+$ ]] || continue
    run_alive "$name" || stop_run "$path"
  done
}

run="$PPID-$(start_time "$PPID")"
[[ $run =~ ^[0-9]+-[0-9]+$ ]] || { echo "xvfb-test-fixture: cannot tell the ctest run" >&2; exit 2; }
state=$root/run-$run

case "$cmd" in
  setup)
    mkdir -p "$root"
    remove_stale
    if [ -f "$state/display" ]; then
      echo "display fixture already ready ($(cat "$state/display"))"
      exit 0
    fi
    stop_run "$state"
    mkdir -p "$state"
    chmod 700 "$state"
    command -v Xvfb >/dev/null && command -v openbox >/dev/null ||
      { echo "xvfb-test-fixture: Xvfb and openbox are needed (scripts/install-deps.sh)" >&2; exit 2; }
    # The server writes its display number on the descriptor once it accepts
    # clients; the screen is the larger of the offices' screens.
    exec 3>"$state/numero"
    setsid Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp -noreset </dev/null >"$state/xvfb.log" 2>&1 &
    xvfb=$!
    exec 3>&-
    echo "$xvfb $(start_time "$xvfb")" >"$state/pids"
    for _ in $(seq 1 600); do
      [ -s "$state/numero" ] && break
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    [ -s "$state/numero" ] || { cat "$state/xvfb.log" >&2; stop_run "$state"; echo "xvfb-test-fixture: Xvfb did not start" >&2; exit 1; }
    display=":$(tr -d '[:space:]' <"$state/numero")"
    # openbox runs its start-up command once it manages the screen.
    DISPLAY=$display setsid openbox --startup "touch '$state/gerenciador'" </dev/null >"$state/openbox.log" 2>&1 &
    wm=$!
    echo "$wm $(start_time "$wm")" >>"$state/pids"
    for _ in $(seq 1 600); do
      [ -f "$state/gerenciador" ] && break
      kill -0 "$wm" 2>/dev/null || break
      sleep 0.1
    done
    [ -f "$state/gerenciador" ] || { cat "$state/openbox.log" >&2; stop_run "$state"; echo "xvfb-test-fixture: openbox did not start" >&2; exit 1; }
    echo "$display" >"$state/display"
    echo "display fixture ready on $display"
    ;;
  cleanup)
    stop_run "$state"
    ;;
  *) echo "usage: xvfb-test-fixture.sh setup|cleanup STATE_ROOT" >&2; exit 2 ;;
esac
