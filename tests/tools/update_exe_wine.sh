#!/usr/bin/env bash
# norvane-update.exe under Wine, as on a workstation: a central installation whose names are not
# ASCII, first from a shared folder, then from the Linux reference file server; the copies carry
# the central ages to the millisecond, a second run fetches nothing, a module named on the
# command line with accented letters is found, and a server nobody answers on fails with status 2.
#   update_exe_wine.sh WINDOWS_BUILD_DIR FILESERVER
# shellcheck source=../support/prologue.sh
source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
build=$(realpath "$1")
fileserver=$2
update=$build/tools/norvane-update.exe
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$build/wine}
server_pid='' peer_pid=''
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$peer_pid" ] && kill "$peer_pid" 2>/dev/null || true
}
[ -x "$fileserver" ] || fail "no reference file server at $fileserver (build Linux first)"

central="$work/Instalação Central"
mkdir -p "$central/Relatorio"
echo program > "$central/Ação.exe"
echo settings > "$central/central.ini"
echo report > "$central/Relatorio/FichaAtendimento.rav"
touch -d '2025-03-05 10:11:12.345678' "$central/Ação.exe"
touch -d '2024-12-31 23:59:58.999' "$central/central.ini"
touch -d '2023-07-01 00:00:00.001' "$central/Relatorio/FichaAtendimento.rav"

ms() { date -r "$1" +%s%3N; }

# update INSTALL_DIR [ARGS...]: runs the program, its report without carriage returns in $work/out
update() {
  local dir=$1
  shift
  status=0
  wine "$update" --dir "$(windows "$dir")" "$@" > "$work/out" 2> "$work/err" || status=$?
  sed -i 's/\r$//' "$work/out" "$work/err"
}

check_install() { # check_install INSTALL_DIR HOW
  update "$1" --module 'Ação.exe'
  [ "$status" = 0 ] || fail "$2: status $status: $(cat "$work/out" "$work/err")"
  grep -qx 'fetched  Ação.exe' "$work/out" || fail "$2: no accented module: $(cat "$work/out")"
  grep -qx '3 fetched, 0 failed' "$work/out" || fail "$2: report: $(cat "$work/out")"
  for name in Ação.exe central.ini Relatorio/FichaAtendimento.rav; do
    cmp -s "$central/$name" "$1/$name" || fail "$2: $name differs"
    [ "$(ms "$central/$name")" = "$(ms "$1/$name")" ] ||
      fail "$2: $name is $(ms "$1/$name") ms, the central copy $(ms "$central/$name") ms"
  done
  update "$1" --module 'Ação.exe'
  grep -qx '0 fetched, 0 failed' "$work/out" || fail "$2: second run: $(cat "$work/out")"
  echo "ok: $2: three files to the millisecond, nothing on the second run"
}

# From the shared folder, named in Norvane.ini in UTF-8 as an administrator's editor saves it.
mkdir -p "$work/from folder"
printf '[Servidor]\r\nLocal Exe=%s\\\r\n' "$(windows "$central")" > "$work/from folder/Norvane.ini"
check_install "$work/from folder" "folder"

# From the reference file server.
start_fileserver "$fileserver" "$work/server.out" "$central" || fail "no file server"
mkdir -p "$work/from server"
printf '[Servidor]\r\nurl=%s\r\n' "$server_url" > "$work/from server/Norvane.ini"
check_install "$work/from server" "server"
# The second run asked with the kept listing's tag and was answered 304 (WinHTTP sent it).
# Its access line is written after the answer has gone out.
until_true grep -q 'GET /folderlist.* 304 ' "$work/server.out" ||
  fail "the second run did not ask with the kept listing: $(grep folderlist "$work/server.out")"
ls "$work/from server"/norvane-listing-*.kept > /dev/null || fail "no listing kept"
echo "ok: server: the second run's listing was a 304 answered from the kept listing"

# Downloads that end early (a promised length cut short, a chunked body broken off) fail, and
# nothing is left under the files' names.
peer=$(dirname "$fileserver")/../tests/rest_peer
[ -x "$peer" ] || fail "no $peer (build Linux first)"
"$peer" > "$work/peer.out" 2>&1 &
peer_pid=$!
until_true grep -q '^Serving' "$work/peer.out" || fail "rest_peer did not start"
mkdir -p "$work/cut"
printf '[Servidor]\r\nurl=%s/cutting\r\n' "$(sed -n 's/^Serving on //p' "$work/peer.out")" > "$work/cut/Norvane.ini"
for module in Cut.exe Chunked.exe; do
  update "$work/cut" --module "$module"
  grep -qx '0 fetched, 1 failed' "$work/out" ||
    fail "$module: status $status: $(cat "$work/out" "$work/err")"
  [ "$status" != 0 ] || fail "$module: status 0"
  [ ! -e "$work/cut/$module" ] || fail "$module cut short was kept: $(ls -l "$work/cut")"
  echo "ok: $(grep '^failed' "$work/out")"
done
kill "$peer_pid"

# Nobody answers: the listing fails, nothing is written, status 2 with the transport's reason.
mkdir -p "$work/closed"
printf '[Servidor]\r\nurl=http://127.0.0.1:%s\r\n' "$(free_port)" > "$work/closed/Norvane.ini"
update "$work/closed" --module 'Ação.exe'
[ "$status" = 2 ] || fail "closed port: status $status"
grep -q '^norvane-update: REST request failed: .' "$work/err" || fail "closed port: $(cat "$work/err")"
[ ! -e "$work/closed/Ação.exe" ] || fail "closed port: a file was written"
echo "ok: a closed port fails with status 2: $(cat "$work/err")"
