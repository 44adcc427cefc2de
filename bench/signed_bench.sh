#!/usr/bin/env bash
# What verifying a signed central installation costs: norvane-update from a signed tree (a key in
# Norvane.ini) against the same tree unsigned (no key), from the shared folder and from the
# reference file server, side by side in one hyperfine run per workload:
#   - full run (every needed file missing; each is hashed as it is copied or downloaded);
#   - no-op run (all up to date; the manifest and its signature are read beside the listing).
# The tree: 10,000 small files in 100 folders plus the needed files of 1 MiB (bench/layout.sh).
#   bench/signed_bench.sh [BUILD_DIR]      (default: build; needs hyperfine, jq, openssl)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
update="$build/tools/norvane-update" sign="$build/tools/norvane-sign"
fileserver="$build/server/norvane-fileserver"
for program in "$update" "$sign" "$fileserver"; do
  [ -x "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
done

work=$(mktemp -d)
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid"; rm -rf "$work"' EXIT
# shellcheck source=bench/layout.sh
source bench/layout.sh
# shellcheck source=tests/support/ports.sh
source tests/support/ports.sh
central=$work/central
echo "Laying out and signing the central folder in $work ..."
make_central "$central"
openssl ecparam -name prime256v1 -genkey -noout -out "$work/signing.pem"
key=$(openssl ec -in "$work/signing.pem" -pubout 2>/dev/null | grep -v -- ----- | tr -d '\n')
"$sign" --key "$work/signing.pem" "$central"
start_fileserver "$fileserver" "$work/server.out" "$central"

# One installation per source and key.
locals=()
for source in folder server; do
  for keyed in plain signed; do
    dir=$work/$source-$keyed
    mkdir -p "$dir"
    {
      echo '[Servidor]'
      if [ $source = folder ]; then echo "Local Exe=$central"; else echo "url=$server_url"; fi
      [ $keyed = plain ] || echo "Chave Publica=$key"
    } > "$dir/Norvane.ini"
    locals+=("$dir")
  done
done
needed_list=$(needed_names | xargs)
clear_locals="for d in ${locals[*]}; do (cd \$d && rm -rf $needed_list Relatorio); done; sync"
names=(folder folder+key server server+key)
commands=()
for i in 0 1 2 3; do
  commands+=(-n "${names[$i]}" "$update --dir ${locals[$i]} --module Treasury.exe")
done

echo "Full run (every needed file missing locally):"
hyperfine -N --warmup 2 --runs 15 --prepare "bash -c '$clear_locals'" \
  --export-json "$work/full.json" "${commands[@]}" > /dev/null
for dir in "${locals[@]}"; do "$update" --dir "$dir" --module Treasury.exe > /dev/null; done
echo "No-op run (all up to date):"
hyperfine -N --warmup 3 --runs 40 --export-json "$work/noop.json" "${commands[@]}" > /dev/null

mean() { jq -r ".results[$2].mean * 1000 | round" "$1"; }
for workload in full noop; do
  for i in 0 1 2 3; do
    printf '%-5s %-13s %5s ms\n' "$workload" "${names[$i]}" "$(mean "$work/$workload.json" "$i")"
  done
done
echo
echo "full  signed / unsigned, folder = $(ratio "$work/full.json" 1 0)  (goal <= 1.05)"
echo "full  signed / unsigned, server = $(ratio "$work/full.json" 3 2)  (goal <= 1.05)"
echo "no-op signed / unsigned, folder = $(ratio "$work/noop.json" 1 0)  (goal <= 1.05)"
echo "no-op signed / unsigned, server = $(ratio "$work/noop.json" 3 2)  (goal <= 1.05)"
