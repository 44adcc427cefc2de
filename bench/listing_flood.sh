#!/usr/bin/env bash
# One request must not stall everyone: on a central tree of 100 folders x 1,000 files,
#   1. one workstation's listing, alone and while 16 connections keep asking for aliases of
#      listings (folder=.%5C, .%5C.%5C, mask=**, ***, ...), each in a loop;
#   2. a 6-byte download while two workstations wait for a fresh ordinary listing.
#   bench/listing_flood.sh [BUILD_DIR] [SERVER]     (SERVER: another norvane-fileserver to compare)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
server=${2:-$build/server/norvane-fileserver}
work=$(mktemp -d)
server_pid='' pids=()
trap 'kill $server_pid "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=tests/support/ports.sh
source tests/support/ports.sh
central=$work/central
mkdir -p "$central"
echo "Laying out 100,000 files in $work ..."
for f in $(seq 0 99); do
  mkdir "$central/Folder$f"
  (cd "$central/Folder$f" && seq 0 999 | sed 's/^/File/; s/$/.dll/' | xargs touch)
done
printf 'ini...' > "$central/central.ini"
start_fileserver "$server" "$work/server.log" "$central"
base=$server_url
listing="$base/folderlist?folder=%5C&mask=*.*&recursive="
ms() { curl -s -o /dev/null -w '%{time_total}\n' --compressed "$@" | awk '{printf "%.0f", $1 * 1000}'; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
sleep 3 # the warm-up build
alone=$(for _ in 1 2 3 4 5; do sleep 2.1; ms "$listing"; echo; done | median)

aliases=("folder=.%5C&mask=**" "folder=.%5C.%5C&mask=***" "folder=%5C.%5C&mask=*.*"
         "folder=.&mask=****" "folder=.%2F&mask=*" "folder=.%5C.%5C.%5C&mask=**"
         "folder=%5C%5C.&mask=**.**" "folder=&mask=")
for i in $(seq 0 15); do
  alias=${aliases[$((i % ${#aliases[@]}))]}
  (while :; do curl -s -o /dev/null --compressed "$base/folderlist?$alias&recursive=$i"; done) &
  pids+=($!)
done
sleep 1
flooded=$(for _ in 1 2 3 4 5; do sleep 2.1; ms "$listing"; echo; done | median)
kill "${pids[@]}" 2>/dev/null; wait "${pids[@]}" 2>/dev/null || true; pids=()

waits=()
for _ in 1 2 3 4 5; do
  sleep 2.1 # the kept listing has expired: the next asks for a build
  curl -s -o /dev/null --compressed "$listing" & pids+=($!)
  curl -s -o /dev/null --compressed "$listing" & pids+=($!)
  sleep 0.05
  waits+=("$(ms "$base/download?file=central.ini")")
  wait "${pids[@]}"; pids=()
done
download=$(printf '%s\n' "${waits[@]}" | median)
echo "listing alone: $alone ms; with 16 alias floods: $flooded ms"
echo "6-byte download while two wait for a listing build: $download ms"
