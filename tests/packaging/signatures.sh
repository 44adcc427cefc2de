#!/usr/bin/env bash
# The programs and the package carry Authenticode signatures that the build's certificate
# verifies, as application control on a workstation would check them.
#   signatures.sh CERTIFICATE FILE...
# shellcheck source=../support/prologue.sh
source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
certificate=$1
shift
for file in "$@"; do
  # Its exit status says it, in every version Debian has.
  osslsigncode verify -CAfile "$certificate" -in "$file" > "$work/out" 2>&1 ||
    fail "$file: $(tail -n 5 "$work/out")"
  echo "ok: $(basename "$file") is signed"
done
