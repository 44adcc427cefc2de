#!/usr/bin/env bash
# The shipped deployment for real: nginx with deploy/nginx/norvane-fileserver.conf (paths and
# loopback ports filled in) in front of norvane-fileserver; norvane-update brings an
# installation up to date through it, and a second run fetches nothing.
#   nginx_deploy.sh BUILD_DIR
# shellcheck source=../support/prologue.sh
source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
build=$(realpath "$1")
site=$(dirname "$(realpath "$0")")/../../deploy/nginx/norvane-fileserver.conf
[ -x "$(command -v nginx || echo /usr/sbin/nginx)" ] || { echo "nginx is not installed"; exit 1; }
server_pid='' nginx_pid=''
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
fail() { echo "FAIL: $*"; cat "$work/front-error.log" "$work/server.log" 2>/dev/null | tail -n 20; exit 1; }

# The served root is a link to the release's tree, as a release published with
# norvane-sign --publish leaves it: nginx must follow that one link and no other.
central=$work/release-1 install=$work/install
mkdir -p "$central/Relatorio" "$install/Relatorio"
ln -s "$central" "$work/current"
echo program > "$central/Treasury.exe"
echo settings > "$central/central.ini"
echo "census report" > "$central/Relatorio/Censo.rav"
chmod -R a+rX "$work"

start_fileserver "$build/server/norvane-fileserver" "$work/server.log" "$work/current" \
  --accel-redirect /norvane-files/ --max-per-address 0 || fail "no file server"
backend=${server_url#http://}

# shellcheck source=../support/nginx_site.sh
source "$(dirname "$(realpath "$0")")/../support/nginx_site.sh"
launch front "$site" -e "s|@BACKEND@|$backend|" -e "s|@ROOT@|$work/current|"
front=$port nginx_pid=$started

export no_proxy=127.0.0.1
printf '[Servidor]\nurl=http://127.0.0.1:%s\n' "$front" > "$install/Norvane.ini"
first=$("$build/tools/norvane-update" --dir "$install" --module Treasury.exe) || fail "$first"
[ "$(echo "$first" | tail -n 1)" = "3 fetched, 0 failed" ] || fail "first run: $first"
for name in Treasury.exe central.ini Relatorio/Censo.rav; do
  cmp -s "$central/$name" "$install/$name" || fail "$name differs after the update"
done
second=$("$build/tools/norvane-update" --dir "$install" --module Treasury.exe)
[ "$second" = "0 fetched, 0 failed" ] || fail "second run: $second"
echo "ok: an installation updates through nginx, and a second run fetches nothing"

listing="http://127.0.0.1:$front/folderlist?folder=%5C&mask=*.*&recursive="
curl -s -o /dev/null "$listing"
curl -s -D - -o /dev/null "$listing" | matches -i '^X-Cache-Status: HIT' || fail "the listing is not cached"
echo "ok: nginx answers a repeated listing from its cache"

# Conditional requests: a workstation that holds the listing gets 304 from the cache, gzipped
# or not; a listing changed since is sent whole, after the cache's 2 s.
for gzip in "" --compressed; do
  etag=$(curl -s $gzip -D - -o /dev/null "$listing" | tr -d '\r' | sed -n 's/^[Ee][Tt][Aa][Gg]: //p')
  [ -n "$etag" ] || fail "no ETag on the listing ($gzip)"
  answer=$(curl -s $gzip -D - -o "$work/body" -H "If-None-Match: $etag" "$listing" | tr -d '\r')
  echo "$answer" | matches '^HTTP/1.1 304' || fail "no 304 for a held listing ($gzip): $answer"
  [ ! -s "$work/body" ] || fail "a 304 with a body"
done
ls "$install"/norvane-listing-*.kept > /dev/null || fail "the workstation kept no listing"
"$build/tools/norvane-update" --dir "$install" --module Treasury.exe > /dev/null
echo changed > "$central/central.ini"
touch -d '2030-01-01' "$central/central.ini"
# Both caches (nginx's and the server's, 2 s each) may each give the old listing once more while
# they renew it; then the change comes whole, through the workstation's kept listing.
changed_here() {
  "$build/tools/norvane-update" --dir "$install" --module Treasury.exe > /dev/null
  cmp -s "$central/central.ini" "$install/central.ini"
}
until_true changed_here || fail "a changed listing was not fetched"
echo "ok: a held listing is 304 through nginx; a changed one is sent whole"

body=$(curl -s "http://127.0.0.1:$front/download?file=RELATORIO%5Ccenso.rav")
[ "$body" = "census report" ] || fail "download by another letter case: $body"
# The server writes its access line once the answer has gone out: after curl may have returned.
until_true grep -q 'GET /download?file=RELATORIO%5Ccenso.rav 200 0 ' "$work/server.log" ||
  fail "the file server sent the bytes itself"
status=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$front/download?file=..%5C..%5Cetc%5Cpasswd")
[ "$status" = 400 ] || fail "a name outside the root: $status"
status=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$front/norvane-files/central.ini")
[ "$status" = 404 ] || fail "the internal location answers from outside: $status"
echo "ok: nginx sends the files that norvane-fileserver resolves, and nothing else"
status=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$front/")
[ "$status" = 404 ] || fail "an unknown location: $status"
echo "ok: unknown locations are 404"

# A release replaces a file by rename: the next download sends the new bytes at once, and the
# answer names the instant of the file nginx opened, equal to the one the file server resolved.
echo "first release" > "$central/Treasury.exe"
curl -s -o /dev/null "http://127.0.0.1:$front/download?file=Treasury.exe"
echo "second release" > "$central/Treasury.exe.new"
touch -d '2026-01-02 03:04:05 UTC' "$central/Treasury.exe.new"
mv "$central/Treasury.exe.new" "$central/Treasury.exe"
headers=$(curl -s -D - -o "$work/fetched" "http://127.0.0.1:$front/download?file=Treasury.exe" | tr -d '\r')
[ "$(cat "$work/fetched")" = "second release" ] ||
  fail "a replaced file's old bytes were sent: $(cat "$work/fetched")"
resolved=$(echo "$headers" | sed -n 's/^X-Norvane-Last-Write: //Ip')
opened=$(echo "$headers" | sed -n 's/^Last-Modified: //Ip')
[ -n "$resolved" ] && [ "$resolved" = "$opened" ] && [ "$opened" = "Fri, 02 Jan 2026 03:04:05 GMT" ] ||
  fail "last-write headers: resolved '$resolved', opened '$opened'"
echo "ok: a replaced file is sent new at once, and both instants travel with it"
