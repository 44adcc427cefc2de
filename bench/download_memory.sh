#!/usr/bin/env bash
# The file server's memory while 2,000 clients each hold a download of a 20 MB file open (taking
# only its first 4 KiB), and once they have gone; beside another build of the server when named
# (e.g. one from before downloads went out with sendfile).
#   bench/download_memory.sh [BUILD_DIR] [OTHER_SERVER]   (python3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
servers=("$build/server/norvane-fileserver")
[ -n "${2:-}" ] && servers+=("$(realpath "$2")")
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=tests/support/ports.sh
source tests/support/ports.sh
mkdir "$work/root"
head -c 20000000 /dev/urandom > "$work/root/big.bin"
share_with_server_account "$work/root"
ulimit -n 20000
rss() { awk '/VmRSS/ {printf "%.0f MiB", $2 / 1024}' "/proc/$1/status"; }
for server in "${servers[@]}"; do
  port=$(free_port)
  "$server" --root "$work/root" --listen "127.0.0.1:$port" --max-per-address 0 > "$work/log" 2>&1 &
  pid=$!
  wait_port "$port"
  python3 bench/slow_clients.py "$port" 2000 big.bin 6 > "$work/clients" 2>&1 &
  clients=$!
  until grep -q held "$work/clients"; do sleep 0.2; done
  sleep 2
  held=$(rss $pid)
  wait $clients
  sleep 12 # the server gives memory back once idle for a moment
  echo "$server: $held with 2,000 downloads held open, $(rss $pid) once they have gone"
  kill $pid
  wait $pid 2>/dev/null || true
  pid=
done
