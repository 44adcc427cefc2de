#!/usr/bin/env bash
# The package installed, upgraded and removed under Wine as IT does it, from four starting
# points: an empty folder, a folder with IT's own Norvane.ini (UTF-8, a section of its own,
# accented values), this version built twice, and an upgrade into another folder. Norvane.ini's
# bytes are compared after each step; a property given blank takes its key out.
#   install_table.sh WINDOWS_BUILD_DIR
# shellcheck source=../support/prologue.sh
source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
build=$(realpath "$1")
packages=$build/packaging/windows
# Accented values pass through Wine's command line as UTF-8.
export LANG=C.UTF-8 UNTIL_SECONDS=${UNTIL_SECONDS:-60}
# A prefix of its own, as the end-to-end test has: ending Wine here must not end another's.
export WINEDEBUG=-all WINEPREFIX=$build/wine-packages
[ -d "$WINEPREFIX" ] || wineboot -i > /dev/null 2>&1
timeout 60 wineserver -w
wineserver -p
wineboot < /dev/null > /dev/null 2>&1
cleanup() {
  uninstall_all
  wineserver -k 2> /dev/null || true
  timeout 20 wineserver -w 2> /dev/null || true
}

msi=$packages/norvane.msi
rebuilt=$packages/rebuilt/norvane.msi
older=$(ls "$packages"/norvane-*.msi | sort -V | tail -n 1)
installed_version() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2> /dev/null |
    tr -d '\r' | sed -n 's/.*DisplayVersion.*REG_SZ *//p'
}
uninstall_all() {
  for package in "$msi" "$rebuilt" "$packages"/norvane-*.msi; do
    timeout 60 wine msiexec /x "$(windows "$package")" /qn > /dev/null 2>&1 || true
  done
  wine reg delete 'HKLM\Software\Norvane' /f > /dev/null 2>&1 || true
}
msiexec() { # msiexec /i|/x PACKAGE [PROPERTY=value...]
  local action=$1 package=$2
  shift 2
  timeout 120 wine msiexec "$action" "$(windows "$package")" /qn "$@" > /dev/null 2>&1 ||
    fail "$row: msiexec $action ${package#"$packages"/} $* failed"
}
# What the profile reader sees (UTF-16 decoded, line ends as LF), or "absent".
ini() {
  local file=$1/Norvane.ini
  if [ ! -e "$file" ]; then echo absent
  elif [ "$(head -c 2 "$file" | od -An -tx1 | tr -d ' ')" = fffe ]; then
    printf 'utf-16 '; tail -c +3 "$file" | iconv -f UTF-16LE -t UTF-8 | tr -d '\r'
  else
    printf 'bytes '; tr -d '\r' < "$file"
  fi
}
expect() { # expect FOLDER STEP EXPECTED
  [ "$(ini "$1")" = "$3" ] || fail "$row, $2: Norvane.ini is
$(ini "$1")
and should be
$3"
}
uninstall_entry() { # NAME=value lines of the installed product's entry
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2> /dev/null |
    tr -d '\r' | sed -n 's/^ *\([A-Za-z]*\) *REG_[A-Z_]* *\(.*\)$/\1=\2/p'
}
products() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2> /dev/null |
    tr -d '\r' | grep -c 'DisplayName.*Norvane' || true
}
version=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p')
new_row() {
  row=$1
  uninstall_all
  rm -rf "$work/a" "$work/b"
  mkdir -p "$work/a" "$work/b"
}
a=$(windows "$work/a")\\
b=$(windows "$work/b")\\
central='\\servidor\Instalação\'

new_row "empty folder"
msiexec /i "$older" "INSTALLDIR=$a" URL=http://velho:8780 CHECAGEM=http://checagem/
expect "$work/a" install $'utf-16 [Servidor]\nurl=http://velho:8780\nChecagem=http://checagem/'
uninstall_entry | matches -xF "InstallLocation=$a" ||
  fail "$row: Add/Remove Programs says $(uninstall_entry | grep InstallLocation)"
msiexec /i "$msi" "URL= " "LOCALEXE=$central"
[ "$(installed_version)" = "$version" ] || fail "$row: upgraded to $(installed_version)"
expect "$work/a" upgrade $'utf-16 [Servidor]\nChecagem=http://checagem/\nLocal Exe=\\\\servidor\\Instalação\\'
msiexec /x "$msi"
expect "$work/a" remove absent
echo "ok: $row: created, changed (a blank URL takes its key out) and removed"

new_row "Norvane.ini already there"
printf '[Servidor]\r\nurl=http://velho:8780\r\n[Relatórios]\r\nPasta=C:\\Relatórios\r\n' > "$work/a/Norvane.ini"
msiexec /i "$older" "INSTALLDIR=$a" "LOCALEXE=$central"
mine=$'bytes [Servidor]\nurl=http://velho:8780\nLocal Exe=\\\\servidor\\Instalação\\\n[Relatórios]\nPasta=C:\\Relatórios'
expect "$work/a" install "$mine"
grep -c $'\r$' "$work/a/Norvane.ini" | matches -x 5 || fail "$row: the line ends changed"
msiexec /i "$msi" "URL= " "INSTALLATIONNAME=Hospital São Lucas"
mine=$'bytes [Servidor]\nLocal Exe=\\\\servidor\\Instalação\\\nNome Instalacao=Hospital São Lucas\n[Relatórios]\nPasta=C:\\Relatórios'
expect "$work/a" upgrade "$mine"
msiexec /x "$msi"
expect "$work/a" "remove (IT's file stays)" "$mine"
echo "ok: $row: kept in UTF-8 with its own section, and left at removal"

new_row "rebuilt package of the same version"
msiexec /i "$msi" "INSTALLDIR=$a" URL=http://servidor:8780
msiexec /i "$rebuilt" PAINEL=http://painel/
[ "$(products)" = 1 ] || fail "$row: $(products) entries in Add/Remove Programs"
expect "$work/a" "upgrade" $'utf-16 [Servidor]\nurl=http://servidor:8780\nPainel=http://painel/'
[ -e "$work/a/norvane.exe" ] || fail "$row: no launcher after the rebuilt package"
# An older package is refused over it, and changes nothing.
! timeout 120 wine msiexec /i "$(windows "$older")" /qn URL=http://velho:8780 > /dev/null 2>&1 ||
  fail "$row: an older package installed over this version"
[ "$(installed_version)" = "$version" ] || fail "$row: downgraded to $(installed_version)"
expect "$work/a" "downgrade refused" $'utf-16 [Servidor]\nurl=http://servidor:8780\nPainel=http://painel/'
msiexec /x "$rebuilt"
[ "$(products)" = 0 ] || fail "$row: an entry stayed in Add/Remove Programs"
expect "$work/a" remove absent
echo "ok: $row: replaces the first build, one entry, settings kept; an older one is refused"

new_row "INSTALLDIR moved"
msiexec /i "$older" "INSTALLDIR=$a" URL=http://servidor:8780
msiexec /i "$msi" "INSTALLDIR=$b"
expect "$work/b" "upgrade, new folder" $'utf-16 [Servidor]\nurl=http://servidor:8780'
expect "$work/a" "upgrade, old folder" absent
[ -e "$work/b/norvane.exe" ] && [ ! -e "$work/a/norvane.exe" ] || fail "$row: the launcher did not move"
msiexec /x "$msi"
expect "$work/b" remove absent
echo "ok: $row: the settings move with the launcher"
