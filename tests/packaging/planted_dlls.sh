#!/usr/bin/env bash
# A clerk's library planted beside the programs under the name of each system library they use
# that is not a KnownDLL (Wine told to search as Windows does, program folder first): the
# control program, which imports one the ordinary way, loads it; the launcher, norvane-update and
# norvane-sign load none, and still do their work with the system's own.
#   planted_dlls.sh WINDOWS_BUILD_DIR FILESERVER
# shellcheck source=../support/prologue.sh
source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
build=$(realpath "$1")
fileserver=$2
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$build/wine}
server_pid=''
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true; }

app=$work/app
mkdir -p "$app"
cp "$build/src/app/norvane.exe" "$build/tools/norvane-update.exe" "$build/tools/norvane-sign.exe" \
  "$build/tests/static_import_probe.exe" "$app/"
libraries=(winhttp bcrypt msimg32 mapi32 windowscodecs)
for name in "${libraries[@]}"; do cp "$build/tests/planted.dll" "$app/$name.dll"; done
WINEDLLOVERRIDES="$(IFS=,; echo "${libraries[*]}")=n,b"
export WINEDLLOVERRIDES NORVANE_PLANTED_MARK
NORVANE_PLANTED_MARK=$(windows "$work/mark")

wine "$app/static_import_probe.exe" || fail "the control program did not run"
matches -i 'msimg32.dll' < "$work/mark" || fail "the control loaded no planted library: $(cat "$work/mark")"
rm "$work/mark"
echo "ok: a program importing msimg32.dll the ordinary way loads the planted one"

openssl ecparam -name prime256v1 -genkey -noout -out "$work/key.pem"
openssl ec -in "$work/key.pem" -pubout -out "$work/key.pub" 2>/dev/null
central=$work/central install=$work/install
mkdir -p "$central/Relatorio" "$install/Relatorio"
echo program > "$central/Treasury.exe"
echo settings > "$central/central.ini"
wine "$app/norvane-sign.exe" --key "$(windows "$work/key.pem")" "$(windows "$central")" > "$work/sign.out" 2>&1 ||
  fail "signing: $(cat "$work/sign.out")"
start_fileserver "$fileserver" "$work/server.log" "$central" || fail "no file server"
printf '[Servidor]\r\nurl=%s\r\nChave Publica=%s\r\n' "$server_url" \
  "$(grep -v -- '-----' "$work/key.pub" | tr -d '\n')" > "$install/Norvane.ini"
wine "$app/norvane-update.exe" --dir "$(windows "$install")" --module Treasury.exe > "$work/out" 2>&1 ||
  fail "the signed update: $(cat "$work/out")"
cmp -s "$central/Treasury.exe" "$install/Treasury.exe" || fail "Treasury.exe not fetched"
wine "$app/norvane.exe" --keep-ini || fail "the launcher's installer command"
[ ! -e "$work/mark" ] || fail "a planted library was loaded: $(cat "$work/mark")"
echo "ok: the launcher, norvane-update and norvane-sign load no planted library, and work"
