#!/usr/bin/env bash
# An installation IT owns, laid out as the Debian package lays it out (the folder root's and
# writable by the service's group only, sticky; Norvane.ini root's), its service socket-activated
# under an account of its own; clerks, each an unprivileged account, click through it.
#   service_accounts.sh BUILD_DIR
# shellcheck source=../support/prologue.sh
source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
build=$(realpath "$1")
[ "$(id -u)" = 0 ] || { echo "needs root, to make the accounts"; exit 77; }
command -v systemd-socket-activate > /dev/null || { echo "systemd-socket-activate is missing"; exit 1; }

service_user=norvane-test-svc clerks=(norvane-test-a norvane-test-b norvane-test-c)
id "$service_user" > /dev/null 2>&1 || useradd --system --no-create-home --home-dir /nonexistent \
  --shell /usr/sbin/nologin "$service_user"
for clerk in "${clerks[@]}"; do
  id "$clerk" > /dev/null 2>&1 || useradd --no-create-home --shell /bin/sh "$clerk"
done
service_pid=''
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  for account in "$service_user" "${clerks[@]}"; do userdel "$account" 2>/dev/null || true; done
}

chmod 755 "$work"
central=$work/central install=$work/opt run=$work/run
mkdir -p "$central/Relatorio" "$install/Relatorio" "$run"
echo program > "$central/Treasury.exe"
echo settings > "$central/central.ini"
echo "census report" > "$central/Relatorio/Censo.rav"
cp "$build/tools/norvane-update" "$install/norvane-update"
printf '[Servidor]\nLocal Exe=%s\n' "$central" > "$install/Norvane.ini"
chown root:"$service_user" "$install" && chmod 1775 "$install"
chown "$service_user:$service_user" "$install/Relatorio" "$run"
chmod -R a+rX "$central"
socket=$run/update.sock
export NORVANE_UPDATE_ENDPOINT=$socket

start_service() {
  runuser -u "$service_user" -- systemd-socket-activate -l "$socket" \
    "$build/src/service/norvane-service" --dir "$install" >> "$work/service.log" 2>&1 &
  service_pid=$!
  until_true test -S "$socket" || fail "no socket: $(cat "$work/service.log")"
  chmod 666 "$socket" # the unit's SocketMode: every account may ask
}
start_service

as() { local who=$1; shift; runuser -u "$who" -- env NORVANE_UPDATE_ENDPOINT="$socket" "$@"; }
click() { as "$1" "$install/norvane-update" --module Treasury.exe --verbose; }

out=$(click norvane-test-a 2>&1) || fail "the first click: $out $(cat "$work/service.log")"
echo "$out" | matches "through the update service" || fail "not through the service: $out"
[ "$(echo "$out" | tail -n 1)" = "3 fetched, 0 failed" ] || fail "the first click: $out"
[ "$(stat -c %U "$install/Treasury.exe")" = "$service_user" ] || fail "Treasury.exe is not the service's"
grep -q "norvane-test-a (uid $(id -u norvane-test-a), pid [0-9]*) asks for Treasury.exe" \
  "$work/service.log" || fail "the log does not say who asked: $(cat "$work/service.log")"
echo "ok: a clerk's click updates through the service, which logs who asked"

for attempt in "touch $install/Planted.dll" "sh -c 'echo x >> $install/Norvane.ini'" \
  "rm -f $install/Norvane.ini" "sh -c 'echo x >> $install/Treasury.exe'" \
  "mv $install/Treasury.exe $install/Old.exe" "touch $install/Relatorio/x" \
  "ln -s /tmp $install/Link"; do
  ! as norvane-test-b sh -c "$attempt" 2>/dev/null || fail "a clerk could: $attempt"
done
[ "$(cat "$install/Treasury.exe")" = program ] || fail "Treasury.exe changed"
echo "ok: a clerk writes nothing into the installation, Norvane.ini included"

# A hostile clerk speaks the protocol by hand.
ask() {
  as norvane-test-c python3 - "$socket" "$1" << 'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(sys.argv[2].encode() + b"\n")
s.settimeout(10)
data = b""
while True:
    chunk = s.recv(4096)
    if not chunk:
        break
    data += chunk
print(data.decode(errors="replace"))
PY
}
for request in 'MODULE ..\Norvane.ini' 'MODULE /etc/passwd' 'MODULE Unknown.exe' 'MODULE ' \
  'FETCH http://elsewhere/x' "MODULE $(printf 'A%.0s' {1..400})"; do
  answer=$(ask "$request")
  echo "$answer" | matches '^ERROR refused' || [ "$(echo "$answer" | wc -l)" = 1 ] ||
    fail "not refused: $request: $answer"
  echo "$answer" | matches '^DONE' && fail "done for: $request"
done
ls "$install" | sort | tr '\n' ' ' | matches -x 'Norvane.ini Relatorio Treasury.exe central.ini norvane-update ' ||
  fail "the installation holds more: $(ls "$install")"
echo "ok: a request naming a path, an unknown module or too much is refused"

# One account floods the service with idle connections; another's click still goes through, and
# a connection that never asks is dropped.
as norvane-test-c python3 - "$socket" << 'PY' &
import socket, sys, time
held = []
for _ in range(200):
    s = socket.socket(socket.AF_UNIX)
    try:
        s.connect(sys.argv[1])
        held.append(s)
    except OSError:
        pass
time.sleep(8)
PY
flood=$!
sleep 1
echo renewed > "$central/central.ini"
touch -d '2030-01-01' "$central/central.ini"
out=$(click norvane-test-b 2>&1) || fail "a click during a flood: $out"
cmp -s "$central/central.ini" "$install/central.ini" || fail "central.ini not fetched during a flood"
wait "$flood"
grep -q "refused norvane-test-c .*too many connections" "$work/service.log" ||
  fail "the flood was not refused"
until_true grep -q "dropped norvane-test-c .*no whole line in time" "$work/service.log" ||
  fail "an idle connection was not dropped"
echo "ok: a flood of idle connections leaves another clerk's click working"

# Two clerks click at once: each file is fetched once.
head -c $((32 << 20)) /dev/urandom > "$central/Treasury.exe"
head -c $((32 << 20)) /dev/urandom > "$central/Relatorio/Censo.rav"
touch -d '2030-01-02' "$central/Treasury.exe" "$central/Relatorio/Censo.rav"
click norvane-test-a > "$work/a.out" 2>&1 &
a=$!
click norvane-test-b > "$work/b.out" 2>&1
wait "$a"
for name in 'Treasury\.exe' 'Relatorio/Censo\.rav'; do
  count=$(cat "$work/a.out" "$work/b.out" | grep -c "^fetched  *$name\$" || true)
  [ "$count" = 1 ] || fail "$name fetched $count times: $(cat "$work/a.out" "$work/b.out")"
done
cmp -s "$central/Treasury.exe" "$install/Treasury.exe" || fail "Treasury.exe differs"
echo "ok: two clerks clicking at once fetch each file once"

# The service killed mid-copy: the old program or the whole new one, never a part.
cp "$install/Treasury.exe" "$work/old.exe"
head -c $((256 << 20)) /dev/zero > "$central/Treasury.exe"
touch -d '2030-01-03' "$central/Treasury.exe"
click norvane-test-a > /dev/null 2>&1 &
if until_true sh -c "ls '$install' | grep -q norvane-part"; then echo "killed mid-copy"; fi
pkill -KILL -f "norvane-service --dir $install" || true
wait "$service_pid" 2>/dev/null || true
wait || true
cmp -s "$install/Treasury.exe" "$work/old.exe" || cmp -s "$install/Treasury.exe" "$central/Treasury.exe" ||
  fail "a part of Treasury.exe after the kill"
rm -f "$socket"
start_service
out=$(click norvane-test-b 2>&1) || fail "the click after the kill: $out"
cmp -s "$central/Treasury.exe" "$install/Treasury.exe" || fail "not whole after a restart"
echo "ok: killed mid-copy, the service loses nothing, and the next click completes"

# Signed: the service verifies, and keeps its records where only it writes.
openssl ecparam -name prime256v1 -genkey -noout -out "$work/key.pem"
openssl ec -in "$work/key.pem" -pubout -out "$work/key.pub" 2> /dev/null
echo "signed program" > "$central/Treasury.exe"
touch -d '2030-01-04' "$central/Treasury.exe"
"$build/tools/norvane-sign" --key "$work/key.pem" "$central" > "$work/sign.out" 2>&1 ||
  fail "signing: $(cat "$work/sign.out")"
chmod -R a+rX "$central"
printf '[Servidor]\nLocal Exe=%s\nChave Publica=%s\n' "$central" \
  "$(grep -v -- '-----' "$work/key.pub" | tr -d '\n')" > "$install/Norvane.ini"
out=$(click norvane-test-a 2>&1) || fail "the signed click: $out"
cmp -s "$central/Treasury.exe" "$install/Treasury.exe" || fail "the signed Treasury.exe not fetched: $out"
[ "$(stat -c %U "$install/norvane-manifest.accepted")" = "$service_user" ] ||
  fail "the accepted manifest's record is not the service's"
! as norvane-test-b sh -c "echo x >> '$install/norvane-manifest.accepted'" 2> /dev/null ||
  fail "a clerk changed the accepted manifest's record"
echo "tampered" > "$central/Treasury.exe"
touch -d '2030-01-05' "$central/Treasury.exe"
out=$(click norvane-test-b 2>&1) || true
echo "$out" | matches 'Treasury.exe.*signed manifest' || fail "a file not as signed: $out"
[ "$(cat "$install/Treasury.exe")" = "signed program" ] || fail "a file not as signed replaced the program"
echo "ok: signed, the service verifies and keeps its records out of the clerks' reach"

# A folder the clerk owns has no service of its own: the click updates in the clerk's process.
own=$work/own-a
mkdir -p "$own" && printf '[Servidor]\nLocal Exe=%s\n' "$central" > "$own/Norvane.ini"
chown -R norvane-test-a "$own"
out=$(as norvane-test-a "$install/norvane-update" --dir "$own" --module Treasury.exe --verbose 2>&1) ||
  fail "the clerk's own folder: $out"
echo "$out" | matches "in this process: the update service at .* answers for $install" ||
  fail "did not say why in process: $out"
echo "ok: a folder the clerk owns is updated in process, and the log says why"
