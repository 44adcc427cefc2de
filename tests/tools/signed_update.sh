#!/usr/bin/env bash
# A signed central installation as an IT department runs it: norvane-sign signs the tree,
# norvane-update (run as the launcher updates) fetches from a shared folder and from the
# reference file server. Each case on both sources: a signed tree updates and a second run
# fetches nothing; a file changed after signing fails and its old copy stays; a file added after
# signing is not fetched and is named; an edited manifest, a wrong key, an older manifest put back
# and an expired one fetch nothing; a release's manifest is read once and kept; the second of two
# keys is enough; without a key nothing changes. Then the signing tool's refusals.
#   signed_update.sh UPDATE SIGN FILESERVER
# With NORVANE_WINE=1 the two programs are the Windows ones, run under Wine.
# shellcheck source=../support/prologue.sh
source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
update_program=$1 sign_program=$2 fileserver=$3
server_pid=
# The old server is gone before another starts on the same log.
cleanup() {
  [ -n "$server_pid" ] || return 0
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}
[ -x "$fileserver" ] || fail "no reference file server at $fileserver"

if [ "${NORVANE_WINE:-0}" = 1 ]; then
  export WINEDEBUG=-all
  native() { windows "$1"; }
  run() { wine "$@"; }
else
  native() { echo "$1"; }
  run() { "$@"; }
fi

# The keys, made as docs/signing.md says.
for name in first second other; do
  openssl ecparam -name prime256v1 -genkey -noout -out "$work/$name.pem"
  openssl ec -in "$work/$name.pem" -pubout -out "$work/$name.pub" 2>/dev/null
done
public() { grep -v -- '-----' "$work/$1.pub" | tr -d '\n'; }

central=$work/central
# fresh_central: the tree of a release; the local installation starts empty.
fresh_central() {
  rm -rf "$central" "$work/local"
  mkdir -p "$central/Relatorio" "$work/local"
  echo program > "$central/Treasury.exe"
  echo settings > "$central/central.ini"
  echo report > "$central/Relatorio/Ficha.rav"
  touch -d '2025-03-05 10:11:12' "$central"/*
}

sign() { # sign KEY [OPTIONS...]
  local key=$1
  shift
  run "$sign_program" --key "$(native "$work/$key.pem")" "$@" "$(native "$central")" > "$work/sign.out" 2>&1 ||
    fail "signing: $(cat "$work/sign.out")"
}

# configure SOURCE KEYS: Norvane.ini of the local installation, with CRLF as Windows editors save.
configure() {
  local source=$1 keys=$2
  {
    if [ "$source" = folder ]; then
      printf '[Servidor]\r\nLocal Exe=%s\\\r\n' "$(native "$central")"
    else
      cleanup
      start_fileserver "$fileserver" "$work/server.out" "$central" || fail "no file server"
      printf '[Servidor]\r\nurl=%s\r\n' "$server_url"
    fi
    [ -z "$keys" ] || printf 'Chave Publica=%s\r\n' "$keys"
  } > "$work/local/Norvane.ini"
}

update() { # update [MODULE]: the report in $work/out and $work/err, the exit status in $status
  status=0
  run "$update_program" --dir "$(native "$work/local")" --module "${1:-Treasury.exe}" \
    > "$work/out" 2> "$work/err" || status=$?
  sed -i 's/\r$//' "$work/out" "$work/err"
}

expect() { # expect STATUS LINE WHAT: the status and a line of the report
  [ "$status" = "$1" ] || fail "$3: status $status: $(cat "$work/out" "$work/err")"
  grep -qxF -- "$2" "$work/out" "$work/err" 2>/dev/null ||
    grep -qF -- "$2" "$work/err" || fail "$3: no '$2' in: $(cat "$work/out" "$work/err")"
}

nothing_fetched() { # nothing_fetched WHAT
  [ ! -e "$work/local/Treasury.exe" ] && [ ! -e "$work/local/central.ini" ] ||
    fail "$1: a file was fetched: $(ls "$work/local")"
}

for source in folder server; do
  # A signed tree updates; a second run fetches nothing.
  fresh_central
  sign first
  configure $source "$(public first)"
  update
  expect 0 '2 fetched, 0 failed' "$source: signed"
  cmp -s "$central/Treasury.exe" "$work/local/Treasury.exe" || fail "$source: Treasury.exe differs"
  update
  expect 0 '0 fetched, 0 failed' "$source: second run"
  echo "ok: $source: a signed tree updates, a second run fetches nothing"

  # A file changed after signing fails, its old copy intact, the others fetched; one added after
  # signing is not fetched, by name.
  fresh_central
  sign first
  echo 'changed by someone' > "$central/central.ini"
  echo added > "$central/Added.exe"
  echo old > "$work/local/central.ini"
  touch -d '2020-01-01' "$work/local/central.ini"
  configure $source "$(public first)"
  update
  expect 1 'failed   central.ini does not match the signed manifest' "$source: changed"
  expect 1 'fetched  Treasury.exe' "$source: changed"
  [ "$(cat "$work/local/central.ini")" = old ] || fail "$source: the old central.ini is gone"
  [ -z "$(find "$work/local" -name '*.norvane-part')" ] ||
    fail "$source: a work file was left: $(ls -a "$work/local")"
  update Added.exe
  expect 1 'failed   Added.exe: not in the signed manifest' "$source: added"
  [ ! -e "$work/local/Added.exe" ] || fail "$source: Added.exe was fetched"
  echo "ok: $source: a changed file fails and keeps its old copy, an added one is named"

  # Copied but not yet signed: a file listed with another age than the signed one is refused
  # before any of it crosses the link, and its old copy stays.
  fresh_central
  sign first
  configure $source "$(public first)"
  update
  before=$( [ "$source" = server ] && wc -l < "$work/server.out" || echo 0)
  echo 'program, next release' > "$central/Treasury.exe"
  listed_anew() { update; [ "$status" != 0 ]; } # once the server's listing shows the copy
  until_true listed_anew || true
  expect 1 'failed   Treasury.exe does not match the signed manifest' \
    "$source: copied, not signed"
  [ "$(cat "$work/local/Treasury.exe")" = program ] || fail "$source: the old Treasury.exe is gone"
  if [ "$source" = server ]; then
    ! tail -n +$((before + 1)) "$work/server.out" | matches 'GET /download?file=Treasury.exe' ||
      fail "$source: a file not signed was downloaded: $(cat "$work/server.out")"
  fi
  echo "ok: $source: a file copied but not yet signed is refused before it is fetched"

  # Refused manifests fetch nothing and say the installation could not be verified.
  refused() { # refused WHAT REASON
    update
    [ "$status" = 2 ] || fail "$source: $1: status $status: $(cat "$work/out" "$work/err")"
    grep -qF 'The central installation could not be verified: ' "$work/err" &&
      grep -qF -- "$2" "$work/err" || fail "$source: $1: $(cat "$work/err")"
    nothing_fetched "$source: $1"
    echo "ok: $source: $1: $(cat "$work/err")"
  }
  fresh_central
  sign first
  sed -i 's/"size": 8,/"size": 9,/' "$central/norvane-manifest.json"
  configure $source "$(public first)"
  refused "an edited manifest" "norvane-manifest.sig is no signature of norvane-manifest.json"

  fresh_central
  sign first
  configure $source "$(public other)"
  refused "a wrong key" "by a key of Norvane.ini"

  fresh_central
  configure $source "$(public first)"
  refused "no manifest" "norvane-manifest.json: "

  # An older manifest put back after a newer one was accepted.
  fresh_central
  sign first
  cp "$central/norvane-manifest.json" "$central/norvane-manifest.sig" "$work/"
  sign first
  configure $source "$(public first)"
  update
  expect 0 '2 fetched, 0 failed' "$source: the newer manifest"
  rm "$work/local/Treasury.exe" "$work/local/central.ini"
  cp "$work/norvane-manifest.json" "$work/norvane-manifest.sig" "$central/"
  configure $source "$(public first)" # a fresh listing
  refused "an older manifest put back" "is older than serial"

  # A release's manifest is read once: the copy kept beside the installation stands for it while
  # the listing gives it the same age; a damaged copy is not taken; a new release is read.
  fresh_central
  sign first
  configure $source "$(public first)"
  update
  expect 0 '2 fetched, 0 failed' "$source: before the kept copy"
  touch -r "$central/norvane-manifest.json" "$work/manifest-age"
  sed -i 's/"size": 8,/"size": 9,/' "$central/norvane-manifest.json"
  touch -r "$work/manifest-age" "$central/norvane-manifest.json"
  rm "$work/local/Treasury.exe" "$work/local/central.ini"
  configure $source "$(public first)"
  update
  expect 0 '2 fetched, 0 failed' "$source: the kept copy"
  echo "ok: $source: the kept copy stands for a manifest of the same age"
  sed -i 's/^expires .*/expires 1/' "$work/local/norvane-manifest.accepted"
  rm "$work/local/Treasury.exe" "$work/local/central.ini"
  refused "a kept copy past its expiry" "is no signature of norvane-manifest.json"
  sed -i 's/^expires .*/expires 4102444800/' "$work/local/norvane-manifest.accepted"
  echo '{}' >> "$work/local/norvane-manifest.kept"
  refused "a damaged kept copy" "is no signature of norvane-manifest.json"
  echo 'program, next release' > "$central/Treasury.exe"
  # The manifest there was edited, so its serial is not counted on: the clock's is, once it has
  # passed the one accepted.
  sleep 1
  sign first
  configure $source "$(public first)"
  update
  expect 0 '2 fetched, 0 failed' "$source: the next release"
  cmp -s "$central/Treasury.exe" "$work/local/Treasury.exe" ||
    fail "$source: the next release's Treasury.exe was not fetched"
  update
  expect 0 '0 fetched, 0 failed' "$source: after the next release"
  echo "ok: $source: the next release's manifest is read and kept"

  # Expired: a manifest signed by the openssl command itself, which also shows that its
  # signatures are taken.
  fresh_central
  sign first
  sed -i 's/"expires": "[^"]*"/"expires": "2026-01-01T00:00:00Z"/' "$central/norvane-manifest.json"
  openssl dgst -sha256 -sign "$work/first.pem" -out "$central/norvane-manifest.sig" \
    "$central/norvane-manifest.json"
  configure $source "$(public first)"
  refused "an expired manifest" "expired at 2026-01-01T00:00:00Z"
  sed -i 's/"expires": "[^"]*"/"expires": "2099-01-01T00:00:00Z"/' "$central/norvane-manifest.json"
  openssl dgst -sha256 -sign "$work/first.pem" -out "$central/norvane-manifest.sig" \
    "$central/norvane-manifest.json"
  update
  expect 0 '2 fetched, 0 failed' "$source: signed by openssl"
  echo "ok: $source: a manifest signed by openssl is taken"

  # Two keys, signed by the second (a key being rotated).
  fresh_central
  sign second
  configure $source "$(public first), $(public second)"
  update
  expect 0 '2 fetched, 0 failed' "$source: the second key"
  echo "ok: $source: the second of two keys verifies"

  # No key: as before, a changed file and all.
  fresh_central
  sign first
  echo 'changed by someone' > "$central/central.ini"
  configure $source ""
  update
  expect 0 '2 fetched, 0 failed' "$source: no key"
  echo "ok: $source: without a key nothing is verified"
done

# The signing tool's refusals: a key that is no P-256 private key, a tree it cannot read, a date
# in the past.
fresh_central
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$work/rsa.pem" 2>/dev/null
openssl ecparam -name secp384r1 -genkey -noout -out "$work/p384.pem"
openssl ec -in "$work/first.pem" -pubout -out "$work/public-only.pem" 2>/dev/null
refuse_sign() { # refuse_sign MESSAGE ARGS...
  local message=$1 sign_status=0
  shift
  run "$sign_program" "$@" > "$work/sign.out" 2>&1 || sign_status=$?
  [ "$sign_status" != 0 ] || fail "norvane-sign $*: status 0"
  grep -qF -- "$message" "$work/sign.out" || fail "norvane-sign $*: $(cat "$work/sign.out")"
  [ ! -e "$central/norvane-manifest.json" ] || fail "norvane-sign $*: a manifest was written"
  echo "ok: norvane-sign refuses: $(tr -d '\r' < "$work/sign.out" | head -1)"
}
for key in rsa p384 public-only; do
  refuse_sign "not a P-256 private key" --key "$(native "$work/$key.pem")" "$(native "$central")"
done
refuse_sign "missing.pem: " --key "$(native "$work/missing.pem")" "$(native "$central")"
refuse_sign "The specified path was not found" --key "$(native "$work/first.pem")" "$(native "$work/nowhere")"
refuse_sign "the date is in the past" --key "$(native "$work/first.pem")" --expires 2020-01-01 "$(native "$central")"
refuse_sign "usage: norvane-sign" --key "$(native "$work/first.pem")"
fresh_central
cp "$work/first.pem" "$central/Relatorio/chave.pem"
refuse_sign "the tree holds the signing key" --key "$(native "$work/first.pem")" "$(native "$central")"
rm "$central/Relatorio/chave.pem"

# What the tool trusts and says: a serial planted on the share is not taken (its key did not sign
# it), the next signing counts on from its own; what changed is told; another private key in the
# tree is warned of; names the server leaves out are left out here too, each named.
said() { grep -qF -- "$1" "$work/sign.out" || fail "$2: no '$1' in: $(cat "$work/sign.out")"; }
serial_of() { sed -n 's/^"serial": \([0-9]*\),$/\1/p' "$central/norvane-manifest.json"; }
fresh_central
printf '{\n"serial": 18446744073709551614,\n"expires": "2099-01-01T00:00:00Z",\n"files": [\n]\n}\n' \
  > "$central/norvane-manifest.json"
sign first
said "is not signed by this key: its serial is not taken" "a planted serial"
[ "$(serial_of)" -le $(($(date +%s) + 5)) ] || fail "the planted serial was counted on: $(serial_of)"
first_serial=$(serial_of)
echo changed > "$central/central.ini"
echo new > "$central/Relatorio/Nova.rav"
rm "$central/Relatorio/Ficha.rav"
mkdir -p "$central/keys"
cp "$work/other.pem" "$central/keys/outra.pem"
sign first
[ "$(serial_of)" = $((first_serial + 1)) ] || fail "the next serial is $(serial_of), not $((first_serial + 1))"
said "since serial $first_serial, 2 added (Relatorio" "what changed"
said "1 changed (central.ini), 1 removed (Relatorio" "what changed"
said "outra.pem is a private key" "another private key"
echo "ok: norvane-sign counts on only from its own manifest, tells what changed, warns of keys"

# One key for two installations: signed for one, taken only where that one is named.
fresh_central
sign first --name "Hospital A"
at() { # at NAME: an empty installation named NAME, updated
  rm -rf "$work/local" && mkdir -p "$work/local"
  configure folder "$(public first)"
  printf 'Nome Instalacao=%s\r\n' "$1" >> "$work/local/Norvane.ini"
  update
}
at "Hospital A"
expect 0 '2 fetched, 0 failed' "signed for Hospital A, at Hospital A"
at "Hospital B"
expect 2 'the signed manifest is for the installation "Hospital A", not "Hospital B"' \
  "signed for Hospital A, at Hospital B"
nothing_fetched "signed for Hospital A, at Hospital B"
echo "ok: a manifest signed for one installation is refused at another"
if [ "${NORVANE_WINE:-0}" != 1 ]; then # Wine shows such names as other names
  rm -rf "$central/keys"
  touch "$central/$(printf 'linha\nnova.txt')" "$central/$(printf 'nome\xe9.txt')"
  sign first
  said 'left out linha\x0anova.txt: a control character in the name' "a newline in a name"
  said 'left out nome\xe9.txt: not UTF-8' "a name not UTF-8"
  configure folder "$(public first)"
  update
  expect 0 '2 fetched, 0 failed' "the tree with odd names"
  echo "ok: names the server leaves out are left out and named"
  # Links: one within the tree is signed as the file it names, one leading out is left out.
  echo secret > "$work/outside.txt"
  ln -s "$work/outside.txt" "$central/shadow.dll"
  ln -s ../Treasury.exe "$central/Relatorio/Atalho.exe"
  sign first
  said 'left out shadow.dll: a link that leads out of the tree' "a link out of the tree"
  ! grep -q 'shadow.dll' "$central/norvane-manifest.json" || fail "a link out of the tree was signed"
  grep -q 'Relatorio\\\\Atalho.exe' "$central/norvane-manifest.json" || fail "a link within was not signed"
  echo "ok: a link within the tree is signed, one leading out is left out"
fi

if [ "${NORVANE_WINE:-0}" != 1 ]; then # a link published from Windows is no case the server meets
  # Stage, sign, publish: the server serves a link; a release staged beside it and signed with
  # --publish is served from the next listing on, whole and signed.
  fresh_central
  sign first
  ln -sfn "$central" "$work/current"
  cleanup
  start_fileserver "$fileserver" "$work/server.out" "$work/current" || fail "no file server"
  printf '[Servidor]\r\nurl=%s\r\nChave Publica=%s\r\n' "$server_url" "$(public first)" \
    > "$work/local/Norvane.ini"
  update
  expect 0 '2 fetched, 0 failed' "published: the first release"
  staged=$work/release-2
  cp -a "$central" "$staged"
  echo 'program, release 2' > "$staged/Treasury.exe"
  run "$sign_program" --key "$work/first.pem" --publish "$work/current" "$staged" \
    > "$work/sign.out" 2>&1 || fail "publishing: $(cat "$work/sign.out")"
  grep -qF "published $staged at $work/current" "$work/sign.out" || fail "$(cat "$work/sign.out")"
  [ "$(readlink "$work/current")" = "$(realpath "$staged")" ] || fail "the link was not repointed"
  release_2_here() {
    update
    [ "$status" = 0 ] && cmp -s "$staged/Treasury.exe" "$work/local/Treasury.exe"
  }
  until_true release_2_here || fail "the published release never came: $(cat "$work/out" "$work/err")"
  grep -q 'now leads to' "$work/server.out" || fail "the server did not say it follows the link"
  echo "ok: a staged release signed with --publish is served from the next listing on"
fi
