#!/usr/bin/env bash
# A site replica for real: nginx with deploy/nginx/norvane-replica.conf in front of nginx with
# deploy/nginx/norvane-fileserver.conf (the centre, trusting the replica) in front of
# norvane-fileserver, placeholders filled in with loopback ports. Releases published by rename
# and in place reach an installation through the replica and from the server alone, and no run
# ever holds bytes of another version under a release's age; a release-day rush crosses to the
# centre once; with the centre down the site goes on with what the replica holds.
#   nginx_replica.sh BUILD_DIR
# shellcheck source=../support/prologue.sh
source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
build=$(realpath "$1")
[ -x "$(command -v nginx || echo /usr/sbin/nginx)" ] || { echo "nginx is not installed"; exit 1; }
cleanup() { cleanup_sites; }
fail() {
  echo "FAIL: $*"
  tail -n 20 "$work/runs.log" "$work"/*error.log "$work"/*server.log 2>/dev/null || true
  exit 1
}

central=$work/central install=$work/install
mkdir -p "$central/Relatorio" "$install/Relatorio" "$work/versions"
echo program > "$central/Treasury.exe"
echo settings > "$central/central.ini"
echo "census report" > "$central/Relatorio/Censo.rav"
chmod -R a+rX "$work"

# shellcheck source=../support/replica_sites.sh
source "$(dirname "$(realpath "$0")")/../support/replica_sites.sh"
start_sites "$build" "$central"

export no_proxy=127.0.0.1
# use ROUTE [signed]: the installation asks the replica, or the server alone; signed: it takes
# only what the test's key signed.
openssl ecparam -name prime256v1 -genkey -noout -out "$work/key.pem"
public_key=$(openssl ec -in "$work/key.pem" -pubout 2>/dev/null | grep -v -- '-----' | tr -d '\n')
use() {
  local url=$replica_url
  [ "$1" = server ] && url=$alone_url
  printf '[Servidor]\nurl=%s\n' "$url" > "$install/Norvane.ini"
  [ "${2:-}" != signed ] || printf 'Chave Publica=%s\n' "$public_key" >> "$install/Norvane.ini"
}
# run_update: one norvane-update run, its output in $out (a run may fail: it is judged by what
# it leaves).
run_update() {
  out=$("$build/tools/norvane-update" --dir "$install" --module Treasury.exe 2>&1) || true
  printf '%s %s\n%s\n' "$(date +%T.%3N)" "$(sed -n 's/^url=//p' "$install/Norvane.ini")" "$out" \
    >> "$work/runs.log"
}
stamp() { date -r "$1" +%s.%3N; }
# After every run: the installed Treasury.exe has the bytes of the version the test published
# with the age it is stamped with (a release's age on another version's bytes would never be
# fetched again).
check_installed() {
  local held
  held=$work/versions/$(stamp "$install/Treasury.exe")
  [ -f "$held" ] || fail "Treasury.exe stamped $(stamp "$install/Treasury.exe"), an age never published: $out"
  cmp -s "$held" "$install/Treasury.exe" ||
    fail "Treasury.exe holds other bytes than the version of its age ($(head -n 1 "$install/Treasury.exe")): $out"
}
keep_version() { cp -p "$central/Treasury.exe" "$work/versions/$(stamp "$central/Treasury.exe")"; }
current() { cmp -s "$central/Treasury.exe" "$install/Treasury.exe"; }
run_and_check() {
  run_update
  check_installed
}
updated() {
  run_and_check
  current
}

# publish METHOD: a new release of Treasury.exe with an instant of its own, by rename (written
# beside it, then moved over it), in place (written into the same file, then dated), or by rename
# and signed again (the manifest and its signature change with it).
release=0
publish() {
  release=$((release + 1))
  local when=$((1924992000 + release * 60)) # 2031-01-01 plus a minute per release
  local text
  text="release $release, $1, $(head -c 600 /dev/urandom | base64 -w 0)"
  if [ "$1" != in-place ]; then
    echo "$text" > "$central/Treasury.exe.new"
    touch -d "@$when" "$central/Treasury.exe.new"
    mv -f "$central/Treasury.exe.new" "$central/Treasury.exe"
  else
    echo "$text" > "$central/Treasury.exe"
    touch -d "@$when" "$central/Treasury.exe"
  fi
  if [ "$1" = re-sign ]; then
    "$build/tools/norvane-sign" --key "$work/key.pem" "$central" > "$work/sign.out" 2>&1 ||
      fail "signing: $(cat "$work/sign.out")"
  fi
  keep_version
}

keep_version
use replica
run_update
[ "$(echo "$out" | tail -n 1)" = "3 fetched, 0 failed" ] || fail "first run through the replica: $out"
check_installed
echo "ok: an installation updates through the replica"

# A listing goes through three caches of about 2 s (the replica's, the centre's nginx's, the
# server's): a release may take some 15 s to reach the workstation.
export UNTIL_SECONDS=40
for method in rename in-place re-sign; do
  for route in replica server; do
    use "$route" "$([ "$method" = re-sign ] && echo signed)"
    publish "$method"
    until_true updated || fail "release $release ($method, $route) never reached the installation: $out"
  done
done
echo "ok: releases by rename, in place and signed again reach the installation through the replica and from the server alone, never as other bytes under their age"

# The field's case: a release by rename after the replica has sent the file's previous version,
# also to a client older than versioned addresses (which the replica must not keep). The run that
# fetches the release gets its bytes; the runs after it fetch nothing and hold them.
use replica
until_true updated || fail "the installation is not up to date: $out"
status=$(curl -s -o /dev/null -D - "$replica_url/download?file=Treasury.exe" | tr -d '\r' |
  sed -n 's/^X-Cache-Status: //Ip')
[ "$status" = BYPASS ] || fail "a download without age= went through the replica's cache: $status"
publish rename
fetched_release() {
  run_and_check
  echo "$out" | matches '^fetched  *Treasury\.exe$'
}
until_true fetched_release || fail "the release was never fetched through the replica: $out"
current || fail "the run that fetched the release holds other bytes: $out"
for again in 1 2; do
  run_and_check
  [ "$out" = "0 fetched, 0 failed" ] && current || fail "run $again after the release: $out"
done
echo "ok: a release by rename is fetched through the replica once, with its own bytes"

# Release day: a new 10 MB file, asked for by its versioned address by 100 workstations at once
# through the replica, crosses to the centre once.
head -c 10485760 /dev/urandom > "$central/Rush.bin"
head -c 1048576 /dev/urandom > "$central/Part.bin"
touch -d "@$((1924992000 + 86400))" "$central/Rush.bin" "$central/Part.bin"
chmod a+r "$central/Rush.bin" "$central/Part.bin"
listing="$replica_url/folderlist?folder=%5C&mask=*.*&recursive="
# listed: the ages of Rush.bin and Part.bin in the listing through the replica, once there.
listed() {
  read -r age part_age < <(curl -s "$listing" | jq -r 'map({(.FileName): .Age}) | add |
    "\(.["Rush.bin"] // "-") \(.["Part.bin"] // "-")"') || return 1
  [ "$age" != - ] && [ "$part_age" != - ]
}
until_true listed || fail "Rush.bin and Part.bin never listed through the replica"
rush="$replica_url/download?file=Rush.bin&age=$age"
mkdir "$work/rush"
pids=()
for i in $(seq 100); do
  curl -s -o "$work/rush/$i" -w '%{http_code}' "$rush" > "$work/rush/$i.status" & pids+=($!)
done
wait "${pids[@]}" || true
for i in $(seq 100); do
  [ "$(cat "$work/rush/$i.status")" = 200 ] || fail "rush request $i: status $(cat "$work/rush/$i.status")"
  cmp -s "$work/rush/$i" "$central/Rush.bin" || fail "rush request $i: other bytes"
done
# crossed [AGE]: how many downloads of Rush.bin of that age the centre's nginx has logged.
crossed() { grep -c "GET /download?file=Rush.bin&age=${1:-$age} " "$centre_log" || true; }
crossed_at_least() { [ "$(crossed "${2:-}")" -ge "$1" ]; }
# nginx writes its access line once the answer has gone out: after the replica may have it.
until_true crossed_at_least 1 || fail "the rush never reached the centre"
sleep 0.5
[ "$(crossed)" = 1 ] || fail "the rush crossed to the centre $(crossed) times"
grep -Eq "^[0-9T:+-]+ 127\.0\.0\.1 GET /download\?file=Rush\.bin&age=$age 200 10485760 [0-9.]+s \"curl/" \
  "$centre_log" || fail "the centre's access line: $(grep Rush.bin "$centre_log")"
echo "ok: 100 workstations fetch a new release through the replica, and it crosses to the centre once"

# A part of a version the replica does not hold yet (a fetch that broke off resumes): the centre
# is asked for the whole file, which the replica keeps.
part="$replica_url/download?file=Part.bin&age=$part_age"
for cache in MISS HIT; do
  headers=$(curl -s -D - -o "$work/part" -r 100-199 "$part" | tr -d '\r')
  echo "$headers" | matches '^HTTP/1.1 206' && echo "$headers" | matches -i "^X-Cache-Status: $cache" ||
    fail "a part of Part.bin, $cache expected: $headers"
  cmp -s "$work/part" <(tail -c +101 "$central/Part.bin" | head -c 100) ||
    fail "other bytes in the part ($cache)"
done
until_true grep -q "GET /download?file=Part.bin&age=$part_age 200 1048576 " "$centre_log" ||
  fail "the replica did not ask the centre for the whole file: $(grep Part.bin "$centre_log")"

# What the replica holds: a part of it, and a fresh copy for a workstation that refused the
# bytes it was sent.
headers=$(curl -s -D - -o "$work/part" -r 1000-1999 "$rush" | tr -d '\r')
echo "$headers" | matches '^HTTP/1.1 206' && echo "$headers" | matches -i '^X-Cache-Status: HIT' ||
  fail "a part of a held file: $headers"
cmp -s "$work/part" <(tail -c +1001 "$central/Rush.bin" | head -c 1000) || fail "other bytes in the part"
for header in X-Norvane-Age X-Norvane-Last-Write Last-Modified ETag; do
  echo "$headers" | matches -i "^$header: ." || fail "no $header from the replica: $headers"
done
[ "$(echo "$headers" | sed -n 's/^X-Norvane-Age: //Ip')" = "$age" ] || fail "another age: $headers"
status=$(curl -s -o "$work/again" -D - -H 'Cache-Control: no-cache' "$rush" | tr -d '\r' |
  sed -n 's/^X-Cache-Status: //Ip')
[ "$status" = BYPASS ] && cmp -s "$work/again" "$central/Rush.bin" || fail "no-cache: $status"
until_true crossed_at_least 2 || fail "no-cache did not reach the centre"
gone_age=2000-01-01T00:00:00.000Z
gone="$replica_url/download?file=Rush.bin&age=$gone_age"
for _ in 1 2; do
  status=$(curl -s -o /dev/null -w '%{http_code}' "$gone")
  [ "$status" = 409 ] || fail "a version the centre does not have: $status"
done
until_true crossed_at_least 2 "$gone_age" || fail "a 409 was kept by the replica"
echo "ok: the replica sends parts of files, held or not yet, renews a copy on no-cache, and keeps no 409"

# The centre down: the site goes on from what the replica holds, past the listing's validity.
nothing_to_fetch() {
  run_and_check
  [ "$out" = "0 fetched, 0 failed" ] && current
}
until_true nothing_to_fetch || fail "the installation is not up to date before the outage: $out"
kill "$centre_pid" "$accel_pid" "$alone_pid"
wait "$centre_pid" "$accel_pid" "$alone_pid" 2>/dev/null || true
centre_pid='' accel_pid='' alone_pid=''
sleep 4 # the listing is kept 2 s, which nginx counts in whole seconds: up to 3
run_update
[ "$out" = "0 fetched, 0 failed" ] || fail "with the centre down: $out"
curl -s -D - -o /dev/null "$listing" | tr -d '\r' | matches -i '^X-Cache-Status: STALE' ||
  fail "the listing with the centre down is not the replica's copy"
headers=$(curl -s -D - -o "$work/held" "$rush" | tr -d '\r')
echo "$headers" | matches '^HTTP/1.1 200' && cmp -s "$work/held" "$central/Rush.bin" ||
  fail "a held file with the centre down: $headers"
echo "ok: with the centre down, the site updates from what the replica holds"
