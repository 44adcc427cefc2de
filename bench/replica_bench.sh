#!/usr/bin/env bash
# The shipped sites on release day, on one machine (loopback; the centre's nginx sends each
# connection 5 MB/s, a link between sites):
# - how soon a publish reaches a workstation behind the replica and the centre's nginx (it clicks
#   every half second, and so does another: a busy site keeps the caches warm), against the
#   same two on the server alone;
# - a rush of N workstations for a new 10 MB file through the replica, against the same rush
#   through the replica without its cache lock (the replica the docs described before): errors,
#   and copies that crossed to the centre.
#   bench/replica_bench.sh [BUILD_DIR] [N]   (nginx, curl, python3)
set -euo pipefail
build=$(realpath "${1:-build}")
clients=${2:-400}
# shellcheck source=../tests/support/prologue.sh
source "$(dirname "$(realpath "$0")")/../tests/support/prologue.sh"
# shellcheck source=../tests/support/replica_sites.sh
source "$(dirname "$(realpath "$0")")/../tests/support/replica_sites.sh"
nolock_pid=
cleanup() {
  [ -z "$nolock_pid" ] || kill "$nolock_pid" 2>/dev/null || true
  cleanup_sites
}
ulimit -n 65536 2>/dev/null || true
central=$work/central
mkdir -p "$central/Relatorio"
echo program > "$central/Treasury.exe"
echo settings > "$central/central.ini"
chmod -R a+rX "$work"
start_sites "$build" "$central"
nolock_site() { # the replica without its lock, beside it
  launch nolock "$sites/norvane-replica.conf" -e "s|@CENTRE@|127.0.0.1:$centre_port|" \
    -e "s|proxy_cache_lock on;|proxy_cache_lock off;|"
  nolock_url=http://127.0.0.1:$port nolock_pid=$started
}
nolock_site
export no_proxy=127.0.0.1
now() { date +%s.%N; }

echo "A publish reaching a workstation at a busy site (5 publishes each; median, slowest):"
release=0
for route in replica server; do
  install=$work/install-$route
  mkdir -p "$install/Relatorio"
  url=$replica_url
  [ "$route" = server ] && url=$alone_url
  printf '[Servidor]\nurl=%s\n' "$url" > "$install/Norvane.ini"
  "$build/tools/norvane-update" --dir "$install" --module Treasury.exe > "$work/first.out" 2>&1 ||
    fail "the first run from the $route: $(cat "$work/first.out")"
  # The rest of the site keeps the caches warm: another workstation clicks every half second.
  mkdir -p "$work/busy-$route/Relatorio"
  cp "$install/Norvane.ini" "$work/busy-$route/"
  while :; do
    "$build/tools/norvane-update" --dir "$work/busy-$route" --module Treasury.exe > /dev/null 2>&1
    sleep 0.5
  done &
  busy=$!
  delays=()
  for _ in 1 2 3 4 5; do
    sleep "$(python3 -c 'import random; print(random.uniform(0.5, 3.5))')" # any phase of the caches
    release=$((release + 1))
    echo "release $release" > "$central/Treasury.exe.new"
    touch -d "@$((1924992000 + release * 60))" "$central/Treasury.exe.new"
    mv -f "$central/Treasury.exe.new" "$central/Treasury.exe"
    published=$(now)
    until "$build/tools/norvane-update" --dir "$install" --module Treasury.exe > /dev/null 2>&1 &&
      cmp -s "$central/Treasury.exe" "$install/Treasury.exe"; do
      sleep 0.5
    done
    delays+=("$(echo "$(now) - $published" | bc)")
  done
  kill "$busy"
  wait "$busy" 2>/dev/null || true
  printf '  %-8s %s s (max %s s)\n' "$route" \
    "$(printf '%s\n' "${delays[@]}" | sort -n | sed -n 3p)" \
    "$(printf '%s\n' "${delays[@]}" | sort -n | tail -n 1)"
done

echo "A rush of $clients workstations for a new 10 MB file:"
rush() { # rush NAME URL
  head -c 10000000 /dev/urandom > "$central/$1"
  chmod a+r "$central/$1"
  local age=
  listed() {
    age=$(curl -s "$2/folderlist?folder=%5C&mask=*.*&recursive=" | python3 -c "
import json, sys
print({f['FileName']: f['Age'] for f in json.load(sys.stdin)}.get('$1', ''))")
    [ -n "$age" ]
  }
  UNTIL_SECONDS=60 until_true listed "$@" || fail "$1 is not listed"
  # A hundred workstations an address, as at a site (the replica limits each address).
  local started group pids=()
  started=$(now)
  for ((group = 0; group * 100 < clients; group++)); do
    for _ in $(seq $((clients - group * 100 < 100 ? clients - group * 100 : 100))); do
      printf 'url = "%s"\noutput = "/dev/null"\n' "$2/download?file=$1&age=$age"
    done > "$work/$1.$group.cfg"
    curl -s --interface "127.0.1.$((group + 1))" --parallel --parallel-immediate \
      --parallel-max 100 -K "$work/$1.$group.cfg" \
      -w '%{http_code} %{size_download}\n' > "$work/$1.$group.out" 2>/dev/null &
    pids+=($!)
  done
  wait "${pids[@]}" || true
  cat "$work/$1".*.out > "$work/$1.out"
  local took
  took=$(echo "$(now) - $started" | bc)
  sleep 1 # the centre's log line comes once its answer has gone
  local ok errors crossed
  ok=$(grep -c '^200 10000000$' "$work/$1.out" || true)
  errors=$((clients - ok))
  crossed=$(grep -c " GET /download?file=$1&age=[^ ]* 200 " "$centre_log" || true)
  printf '  %-22s %4d errors, %3d copies over the link, %5.1f s\n' "$3" "$errors" "$crossed" "$took"
  [ "$errors" = 0 ] || grep -v '^200 10000000$' "$work/$1.out" | sort | uniq -c | sed 's/^/    /'
  [ "$errors" = 0 ] || tail -n 3 "$work/$4-error.log" | sed 's/^/    /'
}
rush Rush1.bin "$replica_url" "replica" replica
rush Rush2.bin "$nolock_url" "replica without a lock" nolock
