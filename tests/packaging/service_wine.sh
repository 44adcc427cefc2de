#!/usr/bin/env bash
# The package's service form under Wine, as IT installs it: the MSI installs the update service
# (Network Service, started with the system), the folder's programs stay the administrators', a
# click through norvane-update.exe is served by the service, and removal takes the service away.
# PERUSER=1 installs no service. Wine enforces no access lists (they are checked as built), and
# its service manager sees a service an installer created only from its next start: the test
# restarts the Wine session, as a restart of the workstation would.
#   service_wine.sh WINDOWS_BUILD_DIR
# shellcheck source=../support/prologue.sh
source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
build=$(realpath "$1")
msi=$build/packaging/windows/norvane.msi
export WINEDEBUG=-all WINEPREFIX=$build/wine-service UNTIL_SECONDS=60
keeper=''
session() { # a Wine session of its own, held open by one program (services end with the last)
  [ -n "$keeper" ] && kill "$keeper" 2> /dev/null
  wineserver -k 2> /dev/null || true
  timeout 20 wineserver -w 2> /dev/null || true
  [ -d "$WINEPREFIX" ] || wineboot -i > /dev/null 2>&1
  wine ping -n 3600 127.0.0.1 > /dev/null 2>&1 &
  keeper=$!
}
cleanup() {
  timeout 60 wine msiexec /x "$(windows "$msi")" /qn > /dev/null 2>&1 || true
  [ -n "$keeper" ] && kill "$keeper" 2> /dev/null
  wineserver -k 2> /dev/null || true
  timeout 20 wineserver -w 2> /dev/null || true
}
service() { wine sc "$1" NorvaneUpdate 2> /dev/null | tr -d '\r' || true; }

central=$work/central
mkdir -p "$central/Relatorio"
echo program > "$central/Treasury.exe"
echo settings > "$central/central.ini"
drive_c=$WINEPREFIX/drive_c
session
timeout 120 wine msiexec /i "$(windows "$msi")" /qn 'INSTALLDIR=C:\NorvaneServico\' \
  "LOCALEXE=$(windows "$central")\\" > /dev/null 2>&1 || fail "the package did not install"
install=$drive_c/NorvaneServico
[ -f "$install/norvane-service.exe" ] && [ -d "$install/Relatorio" ] || fail "no service program or report folder"
# As the service manager keeps it (Wine's sc has no "qc").
config=$(wine reg query 'HKLM\System\CurrentControlSet\Services\NorvaneUpdate' 2> /dev/null | tr -d '\r' || true)
echo "$config" | matches 'ObjectName *REG_SZ *NT AUTHORITY\\NetworkService' || fail "the account: $config"
echo "$config" | matches 'Start *REG_DWORD *0x2$' || fail "not started with the system: $config"
echo "$config" | matches 'ImagePath *REG_[A-Z_]*SZ *.*norvane-service.exe.* --service --log' || fail "the command: $config"
echo "ok: the package installs the service as Network Service, started with the system"

session
until_true sh -c "wine sc query NorvaneUpdate 2> /dev/null | grep -q RUNNING" || fail "the service is not running: $(service query)"
out=$(wine "$install/norvane.exe" --keep-ini; wine "$build/tools/norvane-update.exe" --dir 'C:\NorvaneServico' \
  --module Treasury.exe --verbose 2>&1 | tr -d '\r') || fail "the click: $out"
echo "$out" | matches 'through the update service' || fail "not through the service: $out"
cmp -s "$central/Treasury.exe" "$install/Treasury.exe" || fail "Treasury.exe not fetched: $out"
tr -d '\r' < "$install/norvane-service.log" | matches -E ' asks for Treasury\.exe$' ||
  fail "the service's log: $(cat "$install/norvane-service.log")"
echo "ok: a click is served by the service, whose log says who asked"

timeout 120 wine msiexec /x "$(windows "$msi")" /qn > /dev/null 2>&1 || fail "the package did not uninstall"
[ -z "$(service query | grep SERVICE_NAME)" ] || fail "the service stayed: $(service query)"
[ ! -e "$install/norvane-service.exe" ] || fail "the service's program stayed"
timeout 120 wine msiexec /i "$(windows "$msi")" /qn 'INSTALLDIR=C:\NorvanePorUsuario\' PERUSER=1 \
  "LOCALEXE=$(windows "$central")\\" > /dev/null 2>&1 || fail "the per-user form did not install"
[ -f "$drive_c/NorvanePorUsuario/norvane.exe" ] && [ ! -e "$drive_c/NorvanePorUsuario/norvane-service.exe" ] ||
  fail "the per-user form: $(ls "$drive_c/NorvanePorUsuario")"
[ -z "$(service query | grep SERVICE_NAME)" ] || fail "the per-user form installed the service"
echo "ok: removal takes the service away; PERUSER=1 installs none"
