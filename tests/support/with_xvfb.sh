#!/usr/bin/env bash
# with_xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND...: COMMAND on an X server of its own, its status
# returned. The server picks a free display itself (-displayfd): xvfb-run -a picks one by its
# lock file, and two test runs on one machine can pick the same number. It never resets: an X
# server resets when its last client leaves, and a test's next client (its window manager right
# after xdotool looked for the display) would meet the server in the middle of it.
set -euo pipefail
screen=$1
shift
work=$(mktemp -d)
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2> /dev/null; wait "$xvfb" 2> /dev/null; rm -rf "$work"' EXIT
# The number comes once the server takes connections; nothing if it failed.
read -r display < "$work/display" || true
[ -n "${display:-}" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
status=0
DISPLAY=:$display "$@" || status=$?
exit "$status"
