#!/usr/bin/env bash
# norvane.exe under Wine, on icewm with its notification area, as a workstation's user finds it:
# installed silently from an older package with the central installation given on the command
# line, upgraded twice in place (settings, log-on entry and shortcut kept), the start-up update
# runs, a click on "Acolhimento" fetches the module and starts it, the close
# button hides the window and the icon's double click brings it back, a second launch brings
# the first forward and ends, the icon's menu "Fecha…" ends the launcher; then, served by a file
# server that fails or is slow, a failed listing leaves no panel spinning and a slow one leaves
# the window alive and starts a module clicked three times once; uninstalling takes the
# launcher, its settings, its menu entry and its start at log-on away again.
#   launcher_wine_e2e.sh WINDOWS_BUILD_DIR REST_PEER     (on an X display of its own without a
#   window manager; needs icewm, wmctrl and xdotool; REST_PEER is the Linux tests' rest_peer)
# shellcheck source=../support/prologue.sh
source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
# Wine starts programs slowly on a loaded machine: each wait has a minute.
export UNTIL_SECONDS=${UNTIL_SECONDS:-60}
build=$(realpath "$1")
peer=$2
[ -x "$peer" ] || fail "no rest_peer at $peer (build Linux first)"
peer_pid=
workstation_probe() { wine "$build/tests/workstation_probe.exe" "$@" 2> /dev/null | tr -d '\r'; }
# A prefix of its own: ending Wine below must not end the Wine of the tests running beside it.
export WINEDEBUG=-all WINEPREFIX=$build/wine-e2e
if [ ! -d "$WINEPREFIX" ]; then
  wineboot -i > /dev/null 2>&1
fi
# dpi DOTS: what the system reads as Wine starts. A run that failed at 144 leaves it there.
dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f > /dev/null 2>&1
  wine reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$1" /f > /dev/null 2>&1
  wineserver -k; timeout 20 wineserver -w || true
}
dpi 96
# Its server and session live until the clean-up, started with no output of ours attached (as
# scripts/windows.sh explains).
timeout 60 wineserver -w
wineserver -p
wineboot < /dev/null > /dev/null 2>&1
wm_pid=
packages=$build/packaging/windows
msi=$(windows "$packages/norvane.msi")
# Two older packages from the same source, as IT installed them before this one.
mapfile -t older < <(ls "$packages"/norvane-*.msi | sort -V)
[ "${#older[@]}" = 2 ] || fail "no two older packages in $packages"
# A run that failed halfway leaves a package installed in the Wine prefix.
uninstall() {
  for package in "$packages/norvane.msi" "$packages/rebuilt/norvane.msi" "${older[@]}"; do
    timeout 60 wine msiexec /x "$(windows "$package")" /qn > /dev/null 2>&1 || true
  done
}
cleanup() {
  [ -n "$peer_pid" ] && kill "$peer_pid" 2>/dev/null || true
  uninstall
  wineserver -k 2>/dev/null || true
  timeout 20 wineserver -w 2>/dev/null || true # the next test's Wine must not meet a dying server
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}

mkdir -p "$work/central" "$work/install"
cp "$build/tests/process_probe.exe" "$work/central/FrontDesk.exe"
cp "$build/tests/process_probe.exe" "$work/central/TeamViewerQS_pt.exe"
echo settings > "$work/central/central.ini"
# Two central names that differ only in letter case block nothing but themselves (Wine lists
# both from a Linux folder, as a file server may).
mkdir -p "$work/central/Backup"
echo a > "$work/central/Backup/old.txt"
echo b > "$work/central/Backup/OLD.TXT"
uninstall
# Windows Installer reads major.minor.build, at most 255.255.65535.
version=$(msiinfo export "$packages/norvane.msi" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p')
IFS=. read -r v_major v_minor v_build <<< "$version"
[ -n "$v_build" ] && [ "$v_major" -le 255 ] && [ "$v_minor" -le 255 ] && [ "$v_build" -le 65535 ] ||
  fail "ProductVersion $version is not Windows Installer's"
echo "ok: the package's version $version is Windows Installer's"

settings() { iconv -f UTF-16 -t UTF-8 "$work/install/Norvane.ini" | tr -d '\r'; }
setting_is() { settings | matches -xF "$1" || fail "$2: Norvane.ini has no \"$1\": $(settings)"; }
products() { wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2> /dev/null | tr -d '\r'; }
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
log_on() { wine reg query "$run_key" /v Norvane 2> /dev/null | tr -d '\r' | grep Norvane; }
# Wine puts the menu entry in the installing account's own Start menu.
shortcut_target() { find "$WINEPREFIX/drive_c" -name Norvane.lnk -exec cat {} + | tr -d '\0'; }
central_line="Local Exe=$(windows "$work/central")\\"
# The oldest as IT installed it: folder, server and central installation given, and a key
# added by hand afterwards.
wine msiexec /i "$(windows "${older[0]}")" /qn "INSTALLDIR=$(windows "$work/install")\\" \
  URL=http://old.hospital:8780 "LOCALEXE=$(windows "$work/central")\\" > /dev/null 2>&1 ||
  fail "the silent install of ${older[0]##*/} failed"
[ -x "$work/install/norvane.exe" ] || fail "the package installed no norvane.exe"
setting_is "$central_line" "installed"
printf 'Painel=http://painel.hospital/\r\n' | iconv -f UTF-8 -t UTF-16LE >> "$work/install/Norvane.ini"
setting_is "Painel=http://painel.hospital/" "a key added by hand"
entry=$(log_on)
# Upgraded with no properties: same folder, every setting, the same log-on entry and shortcut.
wine msiexec /i "$(windows "${older[1]}")" /qn > /dev/null 2>&1 || fail "the upgrade to ${older[1]##*/} failed"
[ ! -e "$WINEPREFIX/drive_c/Program Files/Norvane" ] || fail "the upgrade moved to Program Files"
[ -x "$work/install/norvane.exe" ] || fail "the upgrade left no launcher in its folder"
for line in "url=http://old.hospital:8780" "$central_line" "Painel=http://painel.hospital/"; do
  setting_is "$line" "upgraded without properties"
done
[ "$(log_on)" = "$entry" ] || fail "the upgrade changed the log-on entry: $(log_on)"
shortcut_target | matches -a 'install.norvane\.exe' || fail "the shortcut leads elsewhere"
# Upgraded to this package with a new server and a signing key: those change, the others stay.
wine msiexec /i "$msi" /qn URL=http://new.hospital:8780 PUBLICKEY=MFkwEwYHKoZIzj0CAQ== > /dev/null 2>&1 ||
  fail "the upgrade to norvane.msi failed"
for line in "url=http://new.hospital:8780" "$central_line" "Painel=http://painel.hospital/" \
  "Chave Publica=MFkwEwYHKoZIzj0CAQ=="; do
  setting_is "$line" "upgraded with URL"
done
[ "$(products | grep -c 'DisplayName.*Norvane')" = 1 ] || fail "the older packages stayed: $(products)"
products | matches "DisplayVersion.*$version" || fail "not upgraded to $version: $(products)"
[ "$(workstation_probe version "$(windows "$work/install/norvane.exe")")" = "$version.0 icon manifest" ] ||
  fail "the launcher's resources: $(workstation_probe version "$(windows "$work/install/norvane.exe")")"
echo "ok: upgraded twice in place: folder, settings, log-on entry and shortcut kept; $version"
# This run takes its modules from the central folder: the server goes again.
settings | grep -v '^url=\|^Chave Publica=' | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16 > "$work/Norvane.ini"
mv "$work/Norvane.ini" "$work/install/Norvane.ini"
# The module leaves a marker when it runs.
export NORVANE_PROBE_MARKER
NORVANE_PROBE_MARKER=$(windows "$work/started.txt")
# Each stays 6 s, long enough to be counted on a loaded machine.
export NORVANE_PROBE_MS=6000
# Processes are counted by this run's own folder: another test or a person may run the launcher
# under Wine beside it.
own() { pgrep -f "${work##*/}.install.$1" "${@:2}"; }
modules_running() { own 'FrontDesk\.exe' -c || true; }

wait_display
icewm > "$work/icewm.log" 2>&1 & wm_pid=$!
# Its notification area must be there before the launcher looks for one.
until_true sh -c 'wmctrl -m > /dev/null 2>&1' || fail "icewm did not start: $(cat "$work/icewm.log")"
# From another folder, as the log-on entry starts it from System32.
launch() { (cd "$work" && exec wine "$work/install/norvane.exe" > /dev/null 2>&1) & }
launchers() { own 'norvane\.exe' -c || true; }
launchers_are() { [ "$(launchers)" = "$1" ]; }
# Its caption: the program's title, the version until an update has run, then the update's time.
main_window() { xdotool search --onlyvisible --name '^Norvane (- Marund|Aldeno)' 2>/dev/null | sed -n 1p; }
visible() { [ -n "$(main_window)" ]; }
hidden() { ! visible; }
# geometry_of FINDER: X, Y, WIDTH and HEIGHT of the window FINDER names. False while there is
# none, or when a window went away during the search (xdotool then gives up and prints nothing),
# as a closing box's does, so that no click goes where an older geometry said.
geometry_of() {
  local found geometry
  found=$("$1") && [ -n "$found" ] || return 1
  geometry=$(xdotool getwindowgeometry --shell "$found" 2>/dev/null) && [ -n "$geometry" ] || return 1
  eval "$geometry"
}

launch
until_true visible || fail "no launcher window"
window=$(main_window)
until_true test -f "$work/install/central.ini" || fail "the start-up update fetched nothing"
until_true sh -c "xdotool getwindowname $window | grep -q 'Tempo do update'" ||
  fail "no update time in the caption: $(xdotool getwindowname "$window")"
echo "ok: the start-up update ran: $(xdotool getwindowname "$window")"

# "Acolhimento": its zone's middle, in the client area.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 272)) $((Y + 269)) click 1
until_true test -s "$work/started.txt" || fail "the module did not start"
cmp -s "$work/central/FrontDesk.exe" "$work/install/FrontDesk.exe" ||
  fail "the module started without being fetched"
read -r _ _ folder < "$work/started.txt"
[ "$folder" = "$(windows "$work/install")" ] || fail "the module started in $folder"
echo "ok: Acolhimento fetched FrontDesk.exe and started it, in its own folder"

# A double click on an up-to-date module, whose request ends before the second press: once.
no_modules() { [ "$(modules_running)" = 0 ]; }
until_true no_modules || fail "the module did not end"
rm "$work/started.txt"
xdotool mousemove $((X + 272)) $((Y + 269)) click --repeat 2 --delay 80 1
until_true test -s "$work/started.txt" || fail "a double click did not start the module"
sleep 1
[ "$(modules_running)" = 1 ] || fail "a double click started the module $(modules_running) times"
echo "ok: a double click starts the module once"

# "Prontuário", whose module is nowhere: the suite's dialog says so, and its OK closes it.
# (Its keys and Ctrl+C are tried in the dialog's own tests: under Wine a new borderless popup
# does not reliably get the X keyboard focus.)
dialog() { xdotool search --onlyvisible --name '^Informação$' 2>/dev/null | sed -n 1p; }
dialog_open() { [ -n "$(dialog)" ]; }
dialog_closed() { [ -z "$(dialog)" ]; }
opacity() { xprop -id "$(dialog)" _NET_WM_WINDOW_OPACITY 2>&1; }
translucent() { opacity | matches "= $((245 * 0xffffffff / 255))\$"; }
xdotool mousemove $((X + 818)) $((Y + 272)) click 1
until_true dialog_open || fail "no dialog for a module that is not installed"
# Layered at 245 of 255: Wine hands that to X as the window's opacity, for a compositor.
until_true translucent || fail "the dialog is not translucent: $(opacity)"
until_true geometry_of dialog || fail "the dialog went away"
# A click on a popup Wine has only just mapped may be lost: tried up to three times, each given
# time to close the dialog before the next, which would otherwise reach the menu behind it.
for _ in 1 2 3; do
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 37)) click 1
  UNTIL_SECONDS=3 until_true dialog_closed && break
done
dialog_closed || fail "OK did not close the dialog"
echo "ok: a missing module is reported in the suite's translucent dialog, and its OK closes it"
eval "$(xdotool getwindowgeometry --shell "$window")"

# "Acesso Remoto": the tool is copied beside the launcher (by the shell's copy) and started.
rm "$work/started.txt"
xdotool mousemove $((X + 770)) $((Y + 675)) click 1
until_true test -s "$work/started.txt" || fail "the remote-support tool did not start"
cmp -s "$work/central/TeamViewerQS_pt.exe" "$work/install/TeamViewerQS_pt.exe" ||
  fail "the remote-support tool was not copied"
echo "ok: Acesso Remoto copied the tool and started it"

# The notification icon: a small window of Wine's task bar.
icon=
for w in $(xdotool search --classname '^explorer.exe$' 2>/dev/null); do
  eval "$(xdotool getwindowgeometry --shell "$w")"
  [ "$WIDTH" -ge 8 ] && [ "$WIDTH" -le 64 ] && icon=$w && break
done
[ -n "$icon" ] || fail "no notification icon"
eval "$(xdotool getwindowgeometry --shell "$icon")"
icon_x=$((X + WIDTH / 2)) icon_y=$((Y + HEIGHT / 2))

wmctrl -c 'Norvane - Marund'
until_true hidden || fail "the close button did not hide the window"
launchers_are 1 || fail "closing ended the launcher (or there are $(launchers))"
xdotool mousemove "$icon_x" "$icon_y" click --repeat 2 --delay 80 1
until_true visible || fail "the icon's double click did not bring the window back"
echo "ok: closed to the icon and brought back by its double click"

wmctrl -c 'Norvane - Marund'
until_true hidden || fail "the second close did not hide the window"
launch
until_true visible || fail "a second launch did not bring the first forward"
until_true launchers_are 1 || fail "the second launcher did not end"
echo "ok: a second launch brought the first forward and ended"

# The icon's menu, a popup of the launcher's; its last item is "Fecha o Sistema de Gesttão
# Hospitalar".
popup_menu() {
  for w in $(xdotool search --onlyvisible --classname '^norvane\.exe$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$HEIGHT" -lt 100 ] && [ "$WIDTH" -gt 100 ] && return 0
  done
  return 1
}
xdotool mousemove "$icon_x" "$icon_y" click 3
until_true popup_menu || fail "the icon's menu did not open"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 10)) click 1
until_true launchers_are 0 || fail "\"Fecha…\" did not end the launcher"
echo "ok: the icon's menu ended the launcher"

# What X cannot see: the panel drawn inside the window, and whether its thread answers.
probe() { workstation_probe "$@"; }
panel_is() { [ "$(probe panel)" = "$1" ]; }
error_box() { probe error > /dev/null; }
no_error_box() { ! error_box; }
click_module() { # Acolhimento
  until_true geometry_of main_window || fail "no launcher window to click: $(wmctrl -l)"
  xdotool mousemove $((X + 272)) $((Y + 269)) click 1
}
end_launcher() {
  pkill -f "${work##*/}.install.norvane\.exe" || true
  until_true launchers_are 0 || fail "the launcher did not end"
}
"$peer" > "$work/peer.out" 2>&1 &
peer_pid=$!
until_true grep -q '^Serving' "$work/peer.out" || fail "rest_peer did not start: $(cat "$work/peer.out")"
server=$(sed -n 's/^Serving on //p' "$work/peer.out")
serve_from() { wine "$work/install/norvane.exe" --write-ini "URL=$server/$1|" > /dev/null 2>&1; }

# A server that answers 503: each failed listing says so, and once its box is closed nothing
# spins any more - for the start-up update and for a click.
serve_from busy
launch
until_true error_box || fail "no error box for the start-up listing answered 503"
probe error | matches 503 || fail "the error box does not say 503: $(probe error)"
probe ok
until_true no_error_box || fail "OK did not close the error box"
until_true panel_is hidden || fail "the panel spins after the failed start-up update"
click_module
until_true error_box || fail "no error box for a click whose listing failed"
probe ok
until_true no_error_box || fail "OK did not close the error box"
until_true panel_is hidden || fail "the panel spins after a failed click"
end_launcher
echo "ok: a failed listing is said in a box and leaves no panel spinning"

# With a key in Norvane.ini, a central folder nobody signed is said in the box and nothing
# starts, not even the copy already here; once norvane-sign.exe has signed it, the module starts.
openssl ecparam -name prime256v1 -genkey -noout -out "$work/signing.pem"
public_key=$(openssl ec -in "$work/signing.pem" -pubout 2>/dev/null | grep -v -- ----- | tr -d '\n')
write_settings() { # write_settings [LINE]: the folder's settings, and LINE
  { settings | grep -v '^url=\|^Chave Publica='; [ -z "${1:-}" ] || echo "$1"; } |
    sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16 > "$work/Norvane.ini"
  mv "$work/Norvane.ini" "$work/install/Norvane.ini"
}
write_settings "Chave Publica=$public_key"
rm -f "$work/started.txt"
launch
until_true error_box || fail "no error box for the start-up update of an unsigned installation"
probe error | matches 'could not be verified' || fail "the box does not say why: $(probe error)"
probe ok
until_true no_error_box || fail "OK did not close the error box"
click_module
until_true error_box || fail "no error box for a click on an unsigned installation"
probe error | matches 'could not be verified' || fail "the box does not say why: $(probe error)"
probe ok
until_true no_error_box || fail "OK did not close the error box"
until_true panel_is hidden || fail "the panel spins after the refused installation"
[ ! -e "$work/started.txt" ] || fail "a module started from an unsigned installation"
wine "$build/tools/norvane-sign.exe" --key "$(windows "$work/signing.pem")" "$(windows "$work/central")" \
  > /dev/null 2>&1 || fail "norvane-sign.exe could not sign the central folder"
click_module
until_true test -s "$work/started.txt" ||
  fail "the module did not start once signed: $(probe error || probe panel || echo no launcher)"
echo "ok: an unsigned installation is said in a box and starts nothing; signed, it starts"

# "Acesso Remoto" with the key: a tool changed after signing is said in the box, the old one stays
# and nothing starts; signed again, it is copied (by the shell's copy, then checked) and started.
click_support() {
  until_true geometry_of main_window || fail "no launcher window to click: $(wmctrl -l)"
  xdotool mousemove $((X + 770)) $((Y + 675)) click 1
}
tool=TeamViewerQS_pt.exe
# The tool started before still running would be started as it is, with no copy to refuse.
tool_ended() { [ "$(own 'TeamViewerQS_pt\.exe' -c || true)" = 0 ]; }
until_true tool_ended || fail "the support tool started before did not end"
cp "$work/install/$tool" "$work/tool.before"
printf 'x' >> "$work/central/$tool" # a program still, with a byte the signature does not cover
touch -d '+4 seconds' "$work/central/$tool"
rm -f "$work/started.txt"
click_support
until_true error_box || fail "no error box for a support tool changed after signing"
probe error | matches "$tool does not match the signed manifest" ||
  fail "the box does not say why: $(probe error)"
probe ok
until_true no_error_box || fail "OK did not close the error box"
cmp -s "$work/tool.before" "$work/install/$tool" || fail "the old support tool was not kept"
[ ! -e "$work/install/$tool.norvane-signed" ] || fail "the refused copy was left beside the tool"
[ ! -e "$work/started.txt" ] || fail "a support tool changed after signing was started"
wine "$build/tools/norvane-sign.exe" --key "$(windows "$work/signing.pem")" "$(windows "$work/central")" \
  > /dev/null 2>&1 || fail "norvane-sign.exe could not sign the central folder again"
click_support
until_true test -s "$work/started.txt" ||
  fail "the signed support tool did not start: $(probe error || probe panel || echo no box)"
cmp -s "$work/central/$tool" "$work/install/$tool" || fail "the signed support tool was not copied"
end_launcher
write_settings
echo "ok: with a key, the support tool is copied and started only as signed"

# A listing that takes 5 s: meanwhile the panel spins and the window answers (Windows greys a
# window that does not as "not responding"); three clicks on one module start it once.
serve_from slow
rm -f "$work/started.txt"
export NORVANE_PROBE_MS=60000 # the module stays, to be counted
launch
until_true visible || fail "no launcher window"
start_up_ended() { xdotool getwindowname "$(main_window)" | matches 'Tempo do update'; }
until_true start_up_ended || fail "the start-up update did not end"
until_true panel_is hidden || fail "the panel stayed after the start-up update"
click_module
until_true panel_is shown || fail "no panel while the listing runs"
[ "$(probe responding)" = yes ] || fail "the window does not answer while the listing runs"
sleep 0.6
click_module
sleep 0.6
click_module
until_true test -s "$work/started.txt" || fail "the module did not start after a slow listing"
until_true panel_is hidden || fail "the panel still spins after the slow listing"
sleep 2 # a second request, had there been one, would have started its module by now
modules=$(modules_running)
[ "$modules" = 1 ] || fail "three clicks started the module $modules times"
unset NORVANE_PROBE_MS
pkill -f "${work##*/}.install.FrontDesk\.exe" || true
end_launcher
echo "ok: a slow listing keeps the window alive, and three clicks start the module once"

# An installer's Restart Manager, log-off and taskkill end it (the user's close only hides it):
# files in use would otherwise force a reboot.
launch
until_true visible || fail "no launcher window"
[ "$(probe endsession)" = agreed ] || fail "the launcher refused the session's end"
until_true launchers_are 0 || fail "the session's end did not end the launcher"
launch
until_true visible || fail "no launcher window"
probe close
until_true launchers_are 0 || fail "another program's close did not end the launcher"
echo "ok: the session's end and another program's close end the launcher"

# At 120 and 144 dots an inch the menu is drawn a quarter and a half as large again: its zones
# where their pictures are, and the picture over the whole client area (its bottom-right corner
# shows what it shows at 96, not black).
# corner WINDOW: "R G B" of the pixel 3 in from the window's bottom-right corner, read from an
# xwd dump (its header's big-endian fields, then the colours, then the pixels).
corner() {
  local dump=$work/window.xwd
  xwd -silent -id "$1" > "$dump" || fail "no picture of window $1"
  field() { od -An -tu4 --endian=big -j "$1" -N4 "$dump" | tr -d ' '; }
  local header order bits line colours width height
  header=$(field 0) order=$(field 28) bits=$(field 44) line=$(field 48) colours=$(field 76)
  width=$(field 16) height=$(field 20)
  [ "$bits" = 32 ] || fail "the display keeps $bits bits a pixel"
  local at=$((header + colours * 12 + (height - 3) * line + (width - 3) * 4))
  read -r b0 b1 b2 b3 < <(od -An -tu1 -j "$at" -N4 "$dump")
  if [ "$order" = 0 ]; then echo "$b2 $b1 $b0"; else echo "$b1 $b2 $b3"; fi
}
near() { # near "R G B" "R G B": each channel within 24 (scaling blends neighbours)
  local a b
  read -ra a <<< "$1"
  read -ra b <<< "$2"
  for i in 0 1 2; do
    [ $((a[i] - b[i])) -le 24 ] && [ $((b[i] - a[i])) -le 24 ] || return 1
  done
}
serve_from ok # nothing to fetch: the module starts as it is
reference=
for at in 96 120 144; do
  dpi $at
  rm -f "$work/started.txt"
  launch
  until_true visible || fail "no launcher window at $at dpi"
  # Sized and painted: a loaded machine may take a while, a black corner never goes.
  sized() {
    geometry_of main_window &&
      [ "$WIDTH" -ge $((1111 * at / 96 - 6)) ] && [ "$HEIGHT" -ge $((702 * at / 96 - 8)) ]
  }
  until_true sized || fail "at $at dpi the menu is $WIDTH x $HEIGHT"
  painted() {
    pixel=$(corner "$(main_window)")
    [ "$pixel" != "0 0 0" ] && { [ -z "$reference" ] || near "$pixel" "$reference"; }
  }
  until_true painted ||
    fail "at $at dpi the menu's bottom-right corner is ($pixel), at 96 dpi (${reference:-not seen})"
  [ -n "$reference" ] || reference=$pixel
  xdotool mousemove $((X + 272 * at / 96)) $((Y + 269 * at / 96)) click 1
  until_true test -s "$work/started.txt" || fail "Acolhimento at $at dpi did not start the module"
  end_launcher
  echo "ok: at $at dpi the menu is $WIDTH x $HEIGHT, its corner ($pixel) the picture's, its zones where they are drawn"
done
dpi 96

wine reg query "$run_key" /v Norvane > /dev/null 2>&1 || fail "no start at log-on"
# A program still ending holds its file: the package would leave it for a restart.
until_true launchers_are 0 || fail "a launcher did not end"
wine msiexec /x "$msi" /qn > /dev/null 2>&1 || fail "the silent uninstall failed"
gone() { [ ! -e "$work/install/norvane.exe" ] && [ ! -e "$work/install/Norvane.ini" ]; }
until_true gone || fail "uninstalling left the launcher or its settings: $(ls "$work/install")"
! wine reg query "$run_key" /v Norvane > /dev/null 2>&1 || fail "uninstalling left the log-on start"
echo "ok: uninstalled cleanly"
