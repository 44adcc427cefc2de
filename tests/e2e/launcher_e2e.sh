#!/usr/bin/env bash
# The real launcher on a real X server: a click on a module zone updates and starts the module,
# and a second launcher hands over to the first and ends with status 0.
#   launcher_e2e.sh BUILD_DIR      (run under an X server of its own, tests/support/with_xvfb.sh; needs xdotool)
# shellcheck source=../support/prologue.sh
source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
build=$(realpath "$1")
# The single-instance lock and socket, and IT's log, live here, away from other launchers.
export XDG_RUNTIME_DIR=$work/run XDG_STATE_HOME=$work/state
mkdir -m 700 "$XDG_RUNTIME_DIR"
launcher_pid=
cleanup() {
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null || true
}

mkdir -p "$work/central" "$work/install"
marker=$work/FrontDesk.started
printf '#!/bin/sh\npwd > "%s"\n' "$marker" > "$work/central/FrontDesk.exe"
chmod 755 "$work/central/FrontDesk.exe"
cp "$build/src/app/norvane" "$work/install/norvane"
printf '[Servidor]\nLocal Exe=%s\n' "$work/central" > "$work/install/Norvane.ini"

# Started from elsewhere, as a log-on entry starts it. A loaded machine's Xvfb has once refused
# the launcher right after answering xdotool: a launcher that could not reach the display is
# started again, once; any other end of it fails the test.
start_launcher() {
  wait_display
  (cd / && exec "$work/install/norvane" 2> "$work/launcher.err") & launcher_pid=$!
}
start_launcher
window='' retried=''
for try in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^Norvane' 2>/dev/null | sed -n 1p) &&
    [ -n "$window" ] && break
  if [ -z "$retried" ] && ! kill -0 "$launcher_pid" 2>/dev/null && [ "$try" -lt 150 ] &&
    grep -q 'could not connect to display' "$work/launcher.err"; then
    retried=yes
    start_launcher
  fi
  sleep 0.1
done
[ -n "$window" ] || fail "no launcher window: $(cat "$work/launcher.err")"

# The "Acolhimento" zone: left 11, top 235, 522 x 68. A loaded machine may still be mapping the
# window when the first click comes: click again until the module has started.
for _ in 1 2 3 4; do
  xdotool mousemove --window "$window" 200 260 click 1
  for _ in $(seq 50); do [ -e "$marker" ] && break 2; sleep 0.1; done
done
[ -e "$marker" ] || { echo "FAIL: the module did not start"; exit 1; }
[ -x "$work/install/FrontDesk.exe" ] || { echo "FAIL: the module was not installed"; exit 1; }
until_true test -s "$marker" || fail "the module said no folder"
[ "$(cat "$marker")" = "$work/install" ] || fail "the module started in $(cat "$marker")"
echo "ok: a click on Acolhimento updated and started FrontDesk.exe"
# IT's log has the update while the launcher runs on.
until_true grep -q 'info .*update of .* 1 fetched' "$work/state/norvane/norvane.log" ||
  fail "no update in IT's log: $(cat "$work/state/norvane/norvane.log")"

status=0
timeout 20 "$work/install/norvane" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the second launcher ended with $status"; exit 1; }
kill -0 "$launcher_pid" || { echo "FAIL: the first launcher is gone"; exit 1; }
echo "ok: a second launcher ended with status 0 and the first one runs on"
