# shellcheck shell=bash
# Sourced first by the shell tests:
#   source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
# Strict mode; $work, a folder of the test's own, removed at the end after the test's own
# `cleanup` function (if it defines one) has run, whether the test passed or failed; `fail`,
# `until_true` and `windows`; the loopback helpers of ports.sh.
set -eEuo pipefail
work=$(mktemp -d)
# A command that ends the test through `set -e` says which: a failing test names its line.
trap 'echo "stopped at ${BASH_SOURCE[0]##*/}:$LINENO: $BASH_COMMAND (status $?)" >&2' ERR
_prologue_end() {
  if declare -F cleanup > /dev/null; then cleanup || true; fi
  rm -rf "$work"
}
trap _prologue_end EXIT

fail() { echo "FAIL: $*"; exit 1; }

# until_true COMMAND...: until it succeeds, at most $UNTIL_SECONDS (20) seconds.
until_true() {
  local tries=$((${UNTIL_SECONDS:-20} * 10))
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# wait_display: until the X server of $DISPLAY answers (a loaded machine starts Xvfb slowly).
wait_display() {
  until_true sh -c 'xdotool getmouselocation > /dev/null 2>&1' || fail "no X server on $DISPLAY"
}

# windows PATH: the Unix path as Wine's drive Z: shows it.
windows() { echo "Z:${1//\//\\}"; }

# shellcheck source=tests/support/ports.sh
source "$(dirname "${BASH_SOURCE[0]}")/ports.sh"

# COMMAND | matches GREP_OPTIONS... PATTERN: grep -q that reads its input to the end. A bare
# grep -q quits at the first match, and a writer still writing then fails the pipeline.
matches() {
  local found=0
  grep -q "$@" || found=$?
  cat > /dev/null
  return "$found"
}
