#!/usr/bin/env bash
# The package's tables as IT's validation reads them, with msiitools instead of Windows' own
# ICE rules: every in-script custom action between InstallInitialize and InstallFinalize, one
# number per action and the same order in every build, an upgrade that covers this version
# (IT rebuilds it with its own certificate), what Add/Remove Programs shows, the summary in the
# product's language, an icon in the sizes Windows draws and the launcher's version resource.
#   msi_tables.sh PACKAGES_FOLDER LAUNCHER_EXE
# shellcheck source=../support/prologue.sh
source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
packages=$(realpath "$1")
launcher=$2
msi=$packages/norvane.msi
[ -f "$packages/rebuilt/norvane.msi" ] || fail "no rebuilt package in $packages/rebuilt"

table() { msiinfo export "$1" "$2" | tr -d '\r' | tail -n +4; }
property() { table "$msi" Property | awk -F'\t' -v name="$1" '$1 == name { print $2 }'; }
sequence_of() { table "$msi" InstallExecuteSequence | awk -F'\t' -v name="$1" '$1 == name { print $3 }'; }
# Windows Installer compares major.minor.build.
version_key() { IFS=. read -r a b c _ <<< "$1"; printf '%05d%05d%05d' "${a:-0}" "${b:-0}" "${c:-0}"; }

# The same order in every build of this source: wixl left an action's place to chance before.
shopt -s nullglob
for other in "$packages"/rebuilt/norvane.msi "$packages"/norvane-*.msi; do
  diff <(table "$msi" InstallExecuteSequence) <(table "$other" InstallExecuteSequence) > "$work/diff" ||
    fail "${other#"$packages"/} orders its actions otherwise: $(cat "$work/diff")"
done
duplicates=$(table "$msi" InstallExecuteSequence | cut -f3 | sort | uniq -d)
[ -z "$duplicates" ] || fail "actions share the numbers $duplicates"
echo "ok: every build orders its actions alike, each at a number of its own"

# ICE77: an in-script (deferred, rollback or commit) action runs inside the transaction.
initialize=$(sequence_of InstallInitialize)
finalize=$(sequence_of InstallFinalize)
[ -n "$initialize" ] && [ -n "$finalize" ] || fail "no InstallInitialize or InstallFinalize"
in_script=0
while IFS=$'\t' read -r action type _; do
  ((type & 0x400)) || continue
  in_script=$((in_script + 1))
  at=$(sequence_of "$action")
  [ -n "$at" ] && [ "$at" -gt "$initialize" ] && [ "$at" -lt "$finalize" ] ||
    fail "the in-script action $action is at ${at:-no place}, outside $initialize..$finalize"
  table "$msi" InstallUISequence | cut -f1 | matches -xF "$action" &&
    fail "the in-script action $action is in the UI sequence"
done < <(table "$msi" CustomAction)
[ "$in_script" -ge 3 ] || fail "only $in_script in-script actions: $(table "$msi" CustomAction)"
remove_existing=$(sequence_of RemoveExistingProducts)
[ -n "$remove_existing" ] && [ "$remove_existing" -gt "$(sequence_of InstallValidate)" ] ||
  fail "RemoveExistingProducts is at ${remove_existing:-no place}"
echo "ok: the $in_script in-script actions lie between InstallInitialize and InstallFinalize"

# Upgrades: an older version or another build of this one is replaced, a newer one is not.
version=$(property ProductVersion)
upgrade_code=$(property UpgradeCode | tr a-f A-F)
covers() { # covers ROW VERSION: the Upgrade row's range holds the version
  local min max attributes key
  IFS='|' read -r _ min max _ attributes _ <<< "${1//$'\t'/|}" # tabs would run together
  key=$(version_key "$2")
  if [ -n "$min" ]; then
    if ((attributes & 0x100)); then [[ ! $key < $(version_key "$min") ]] || return 1
    else [[ $key > $(version_key "$min") ]] || return 1; fi
  fi
  if [ -n "$max" ]; then
    if ((attributes & 0x200)); then [[ ! $key > $(version_key "$max") ]] || return 1
    else [[ $key < $(version_key "$max") ]] || return 1; fi
  fi
}
replaced=0
while IFS= read -r row; do
  [ "$(cut -f1 <<< "$row" | tr a-f A-F)" = "$upgrade_code" ] || continue
  attributes=$(cut -f5 <<< "$row")
  if ((attributes & 0x2)); then
    covers "$row" "$version" && fail "the downgrade check refuses this very version: $row"
    covers "$row" "$(cut -d. -f1,2 <<< "$version").$(($(cut -d. -f3 <<< "$version") + 1))" ||
      fail "the downgrade check misses a newer build: $row"
  else
    covers "$row" "$version" && covers "$row" "0.0.1" && replaced=1
  fi
done < <(table "$msi" Upgrade)
[ "$replaced" = 1 ] || fail "no Upgrade row replaces $version and older: $(table "$msi" Upgrade)"
echo "ok: an older package or another build of $version is replaced, a newer one is kept"

# Add/Remove Programs and inventory.
icon=$(property ARPPRODUCTICON)
[ -n "$icon" ] && table "$msi" Icon | cut -f1 | matches -xF "$icon" || fail "ARPPRODUCTICON: '$icon'"
[ "$(property ARPNOMODIFY)" = 1 ] || fail "a Change is offered with nothing to change"
for name in ARPHELPLINK ARPCONTACT Manufacturer; do
  [ -n "$(property "$name")" ] || fail "no $name"
done
[ "$(property Manufacturer)" != "$(property ProductName)" ] || fail "the publisher is the product's name"
location=$(table "$msi" CustomAction | awk -F'\t' '$3 == "ARPINSTALLLOCATION" { print $1 }')
[ -n "$location" ] && [ "$(sequence_of "$location")" -gt "$(sequence_of CostFinalize)" ] &&
  [ "$(sequence_of "$location")" -lt "$(sequence_of RegisterProduct)" ] ||
  fail "InstallLocation is not set between CostFinalize and RegisterProduct"
language=$(msiinfo suminfo "$msi" | sed -n 's/^Template: .*;//p' | tr -d '\r')
[ "$language" = "$(property ProductLanguage)" ] ||
  fail "the summary's language $language is not the product's $(property ProductLanguage)"
echo "ok: Add/Remove Programs has its icon, publisher, contact, folder and no Change"

# The icon, as Windows picks a size from it: 16 to 256.
(cd "$work" && msiinfo extract "$msi" "Icon.$icon" > icon.ico)
count=$(od -An -tu2 -j4 -N2 "$work/icon.ico" | tr -d ' ')
sizes=
for i in $(seq 0 $((count - 1))); do
  size=$(od -An -tu1 -j$((6 + 16 * i)) -N1 "$work/icon.ico" | tr -d ' ')
  sizes="$sizes ${size/#0/256}"
done
for size in 16 32 48 256; do
  [[ " $sizes " == *" $size "* ]] || fail "the icon has no $size-pixel image: it has$sizes"
done
echo "ok: the icon has the sizes$sizes"

# The launcher's version resource names the same publisher and its copyright.
strings -el "$launcher" > "$work/strings"
for name in CompanyName LegalCopyright; do
  value=$(grep -A1 -xF "$name" "$work/strings" | tail -n 1)
  [ -n "$value" ] && [ "$value" != "$name" ] || fail "norvane.exe has no $name"
  echo "ok: norvane.exe's $name is \"$value\""
done
grep -A1 -xF CompanyName "$work/strings" | tail -n 1 | matches -xF "$(property Manufacturer)" ||
  fail "norvane.exe's publisher is not the package's $(property Manufacturer)"
