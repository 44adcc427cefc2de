#!/usr/bin/env bash
# A download cut off at 90 %, on a clinic's link: how long the rest takes, against the whole file
# fresh and against curl -C - resuming at the same point. norvane-update resumes by itself (a
# range request that holds only for the same version); the cut is the file server killed and
# started again on its port, which a dropped link looks like to the client.
#   bench/resume_bench.sh [BUILD_DIR] [--link RATE] [--size MIB]   (root, iproute2, curl)
# Defaults: 2mbit and 50 MiB (some 3.5 minutes a fresh download, so the run takes about 8).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
shift || true
link=2mbit size=50
while [ $# -gt 0 ]; do
  case $1 in
  --link) link=$2; shift 2 ;;
  --size) size=$2; shift 2 ;;
  *) echo "unknown argument $1" >&2; exit 64 ;;
  esac
done
if [ "${NORVANE_BENCH_NETNS:-}" != 1 ]; then
  exec unshare -n env NORVANE_BENCH_NETNS=1 "$0" "$build" --link "$link" --size "$size"
fi
ip link set lo up
ip link set lo mtu 1500
tc qdisc add dev lo root tbf rate "$link" burst 16kb latency 100ms
work=$(mktemp -d)
server_pid=
trap '[ -n "$server_pid" ] && kill $server_pid 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=tests/support/ports.sh
source tests/support/ports.sh
central=$work/central local=$work/local
mkdir -p "$central" "$local/Relatorio"
head -c "$((size << 20))" /dev/urandom > "$central/Treasury.exe"
share_with_server_account "$central"
port=$(free_port)
serve() {
  "$build/server/norvane-fileserver" --root "$central" --listen "127.0.0.1:$port" \
    >> "$work/server.log" 2>&1 &
  server_pid=$!
  wait_port "$port"
  kill -0 "$server_pid" || { echo "the file server did not start: $(cat "$work/server.log")"; exit 1; }
}
serve
base=http://127.0.0.1:$port
printf '[Servidor]\nurl=%s\n' "$base" > "$local/Norvane.ini"
now() { date +%s.%N; }
seconds() { echo "$2 - $1" | bc; }

# cut_at FILE: once FILE holds 90 % of the file, the server goes and comes back.
cut_at() {
  local want=$((size * 1024 * 1024 * 9 / 10))
  until [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$want" ]; do sleep 0.05; done
  kill -9 "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  cut=$(now)
  serve
}

echo "Fresh: $size MiB over $link"
start=$(now)
"$build/tools/norvane-update" --dir "$local" --module Treasury.exe > "$work/fresh.out"
fresh=$(seconds "$start" "$(now)")
cmp -s "$central/Treasury.exe" "$local/Treasury.exe" || { echo "the fresh copy differs"; exit 1; }

echo "norvane-update, cut at 90 %"
rm -f "$local/Treasury.exe" "$local"/norvane-listing-*.kept
"$build/tools/norvane-update" --dir "$local" --module Treasury.exe > "$work/cut.out" &
update_pid=$!
cut_at "$local/Treasury.exe.norvane-part"
wait "$update_pid" || { echo "the run failed: $(cat "$work/cut.out")"; exit 1; }
ours=$(seconds "$cut" "$(now)")
cmp -s "$central/Treasury.exe" "$local/Treasury.exe" || { echo "the resumed copy differs"; exit 1; }

echo "curl -C -, cut at 90 %"
rm -f "$work/curl.bin"
curl -s -o "$work/curl.bin" "$base/download?file=Treasury.exe" &
curl_pid=$!
cut_at "$work/curl.bin"
wait "$curl_pid" || true
curl -s -C - -o "$work/curl.bin" "$base/download?file=Treasury.exe"
theirs=$(seconds "$cut" "$(now)")
cmp -s "$central/Treasury.exe" "$work/curl.bin" || { echo "curl's copy differs"; exit 1; }

printf '%-34s %8.1f s\n' "fresh download" "$fresh" "the rest after a cut, ours" "$ours" \
  "the rest after a cut, curl -C -" "$theirs"
printf 'after a cut / fresh: %.3f (goal <= 0.15); ours / curl -C -: %.2f\n' \
  "$(echo "$ours / $fresh" | bc -l)" "$(echo "$ours / $theirs" | bc -l)"
