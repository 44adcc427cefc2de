#!/usr/bin/env bash
# A no-op click (everything up to date, 10,000 central files) asked of the update service against
# the same click run in process, side by side in one hyperfine run: the service's conversation
# and its second process must cost next to nothing beside the listing both do.
#   bench/service_bench.sh [BUILD_DIR]      (default: build; needs hyperfine, jq, python3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
update="$build/tools/norvane-update" service="$build/src/service/norvane-service"
{ [ -x "$update" ] && [ -x "$service" ]; } || { echo "build first" >&2; exit 1; }

work=$(mktemp -d)
service_pid=''
trap '[ -n "$service_pid" ] && kill "$service_pid"; rm -rf "$work"' EXIT
central=$work/central local=$work/local
mkdir -p "$central" "$local"
echo "Laying out the central folder in $work ..."
# shellcheck source=bench/layout.sh
source bench/layout.sh
make_central "$central"
printf '[Servidor]\nLocal Exe=%s\n' "$central" > "$local/Norvane.ini"
endpoint=$work/update.sock
NORVANE_UPDATE_ENDPOINT=$endpoint "$service" --dir "$local" 2> "$work/service.log" &
service_pid=$!
for _ in $(seq 100); do [ -S "$endpoint" ] && break; sleep 0.05; done
"$update" --dir "$local" --module Treasury.exe > /dev/null # everything up to date

# The same folder both ways: with the service's endpoint, and with one nobody answers at.
hyperfine -N --warmup 3 --runs 40 --export-json "$work/noop.json" \
  -n "through the service" "env NORVANE_UPDATE_ENDPOINT=$endpoint $update --dir $local --module Treasury.exe" \
  -n "in process" "env NORVANE_UPDATE_ENDPOINT=$work/nobody.sock $update --dir $local --module Treasury.exe"
grep -q 'asks for Treasury.exe' "$work/service.log" || { echo "the service served nothing" >&2; exit 1; }
ratio=$(jq -r '.results[0].mean / .results[1].mean * 100 | round / 100' "$work/noop.json")
echo
echo "no-op click through the service / in process = $ratio  (goal <= 1.1)"
