#!/usr/bin/env bash
# The client's table under Wine (WinHTTP) against the Linux rest_peer, as Linux's libcurl is
# tried against it: starts the peer, hands its address to the test program, ends it after.
#   rest_table_wine.sh REST_TABLE_TESTS_EXE REST_PEER
set -euo pipefail
tests=$1 peer=$2
[ -x "$peer" ] || { echo "FAIL: no rest_peer at $peer (build Linux first)"; exit 1; }
out=$(mktemp)
"$peer" > "$out" 2>&1 &
peer_pid=$!
trap 'kill "$peer_pid" 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 200); do grep -q '^Serving' "$out" && break; sleep 0.05; done
NORVANE_REST_PEER=$(sed -n 's/^Serving on //p' "$out")
[ -n "$NORVANE_REST_PEER" ] || { echo "FAIL: rest_peer did not start: $(cat "$out")"; exit 1; }
export NORVANE_REST_PEER WINEDEBUG=${WINEDEBUG:--all}
wine "$tests"
