#!/usr/bin/env bash
# The client's table under Wine (WinHTTP) against the Linux rest_peer, as Linux's libcurl is
# tried against it: starts the peer, hands its address to the test program, ends it after.
#   rest_table_wine.sh REST_TABLE_TESTS_EXE REST_PEER
# shellcheck source=../support/prologue.sh
source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
tests=$1 peer=$2
[ -x "$peer" ] || fail "no rest_peer at $peer (build Linux first)"
"$peer" > "$work/peer.out" 2>&1 &
peer_pid=$!
cleanup() { kill "$peer_pid" 2>/dev/null || true; }
until_true grep -q '^Serving' "$work/peer.out" || fail "rest_peer did not start: $(cat "$work/peer.out")"
NORVANE_REST_PEER=$(sed -n 's/^Serving on //p' "$work/peer.out")
export NORVANE_REST_PEER WINEDEBUG=${WINEDEBUG:--all}
wine "$tests"
