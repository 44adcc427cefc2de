#!/usr/bin/env bash
# norvane.exe under Wine, on icewm with its notification area, as a workstation's user finds it:
# installed silently from norvane.msi with the central installation given on the command line,
# the start-up update runs, a click on "Acolhimento" fetches the module and starts it, the close
# button hides the window and the icon's double click brings it back, a second launch brings
# the first forward and ends, the icon's menu "Fecha…" ends the launcher; then, served by a file
# server that fails or is slow, a failed listing leaves no panel spinning and a slow one leaves
# the window alive and starts a module clicked three times once; uninstalling takes the
# launcher, its settings, its menu entry and its start at log-on away again.
#   launcher_wine_e2e.sh WINDOWS_BUILD_DIR REST_PEER     (on an X display of its own without a
#   window manager; needs icewm, wmctrl and xdotool; REST_PEER is the Linux tests' rest_peer)
source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
build=$(realpath "$1")
peer=$2
[ -x "$peer" ] || fail "no rest_peer at $peer (build Linux first)"
peer_pid=
# A prefix of its own: ending Wine below must not end the Wine of the tests running beside it.
export WINEDEBUG=-all WINEPREFIX=$build/wine-e2e
if [ ! -d "$WINEPREFIX" ]; then
  wineboot -i > /dev/null 2>&1
fi
# Its server and session live until the clean-up, started with no output of ours attached (as
# scripts/windows.sh explains).
timeout 60 wineserver -w
wineserver -p
wineboot < /dev/null > /dev/null 2>&1
wm_pid=
msi=$(echo "Z:$build/packaging/windows/norvane.msi" | tr / '\\')
# A run that failed halfway leaves the package installed in the Wine prefix.
uninstall() { timeout 60 wine msiexec /x "$msi" /qn > /dev/null 2>&1 || true; }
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
wine msiexec /i "$msi" /qn "INSTALLDIR=$(windows "$work/install")\\" \
  "LOCALEXE=$(windows "$work/central")\\" > /dev/null 2>&1 || fail "the silent install failed"
[ -x "$work/install/norvane.exe" ] || fail "the package installed no norvane.exe"
iconv -f UTF-16 -t UTF-8 "$work/install/Norvane.ini" | tr -d '\r' |
  grep -qxF "Local Exe=$(windows "$work/central")\\" ||
  fail "Norvane.ini does not name the central installation"
echo "ok: installed silently from norvane.msi"
# The module leaves a marker when it runs.
export NORVANE_PROBE_MARKER
NORVANE_PROBE_MARKER=$(windows "$work/started.txt")

wait_display
icewm > "$work/icewm.log" 2>&1 & wm_pid=$!
# Its notification area must be there before the launcher looks for one.
until_true sh -c 'wmctrl -m > /dev/null 2>&1' || fail "icewm did not start: $(cat "$work/icewm.log")"
launch() { wine "$work/install/norvane.exe" > /dev/null 2>&1 & }
launchers() { pgrep -f 'install.norvane\.exe' | wc -l; }
launchers_are() { [ "$(launchers)" = "$1" ]; }
# Its caption: the program's title, the version until an update has run, then the update's time.
main_window() { xdotool search --onlyvisible --name '^Norvane (- Marund|Aldeno)' 2>/dev/null | head -n 1; }
visible() { [ -n "$(main_window)" ]; }
hidden() { ! visible; }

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
echo "ok: Acolhimento fetched FrontDesk.exe and started it"

# "Prontuário", whose module is nowhere: the suite's dialog says so, and its OK closes it.
# (Its keys and Ctrl+C are tried in the dialog's own tests: under Wine a new borderless popup
# does not reliably get the X keyboard focus.)
dialog() { xdotool search --onlyvisible --name '^Informação$' 2>/dev/null | head -n 1; }
dialog_open() { [ -n "$(dialog)" ]; }
dialog_closed() { [ -z "$(dialog)" ]; }
opacity() { xprop -id "$(dialog)" _NET_WM_WINDOW_OPACITY 2>&1; }
translucent() { opacity | grep -q "= $((245 * 0xffffffff / 255))\$"; }
xdotool mousemove $((X + 818)) $((Y + 272)) click 1
until_true dialog_open || fail "no dialog for a module that is not installed"
# Layered at 245 of 255: Wine hands that to X as the window's opacity, for a compositor.
until_true translucent || fail "the dialog is not translucent: $(opacity)"
eval "$(xdotool getwindowgeometry --shell "$(dialog)")"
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
probe() { wine "$build/tests/window_probe.exe" "$@" 2> /dev/null | tr -d '\r'; }
panel_is() { [ "$(probe panel)" = "$1" ]; }
error_box() { probe error > /dev/null; }
no_error_box() { ! error_box; }
click_module() { # Acolhimento
  until_true visible || fail "no launcher window to click: $(wmctrl -l)"
  eval "$(xdotool getwindowgeometry --shell "$(main_window)")"
  xdotool mousemove $((X + 272)) $((Y + 269)) click 1
}
end_launcher() {
  pkill -f 'install.norvane\.exe' || true
  until_true launchers_are 0 || fail "the launcher did not end"
}
"$peer" > "$work/peer.out" 2>&1 &
peer_pid=$!
until_true grep -q '^Serving' "$work/peer.out" || fail "rest_peer did not start: $(cat "$work/peer.out")"
server=$(sed -n 's/^Serving on //p' "$work/peer.out")
serve_from() { wine "$work/install/norvane.exe" --write-ini "$server/$1" "" > /dev/null 2>&1; }

# A server that answers 503: each failed listing says so, and once its box is closed nothing
# spins any more - for the start-up update and for a click.
serve_from busy
launch
until_true error_box || fail "no error box for the start-up listing answered 503"
probe error | grep -q 503 || fail "the error box does not say 503: $(probe error)"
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

# A listing that takes 5 s: meanwhile the panel spins and the window answers (Windows greys a
# window that does not as "not responding"); three clicks on one module start it once.
serve_from slow
rm -f "$work/started.txt"
export NORVANE_PROBE_MS=60000 # the module stays, to be counted
launch
until_true visible || fail "no launcher window"
until_true panel_is hidden || fail "the start-up update did not end"
click_module
panel_is shown || fail "no panel while the listing runs"
[ "$(probe responding)" = yes ] || fail "the window does not answer while the listing runs"
sleep 0.6
click_module
sleep 0.6
click_module
until_true test -s "$work/started.txt" || fail "the module did not start after a slow listing"
until_true panel_is hidden || fail "the panel still spins after the slow listing"
sleep 2 # a second request, had there been one, would have started its module by now
modules=$(pgrep -fc 'FrontDesk\.exe' || true)
[ "$modules" = 1 ] || fail "three clicks started the module $modules times"
unset NORVANE_PROBE_MS
pkill -f 'FrontDesk\.exe' || true
end_launcher
echo "ok: a slow listing keeps the window alive, and three clicks start the module once"

run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
wine reg query "$run_key" /v Norvane > /dev/null 2>&1 || fail "no start at log-on"
# A program still ending holds its file: the package would leave it for a restart.
until_true sh -c '! pgrep -f "norvane\.exe" > /dev/null' || fail "a launcher did not end"
wine msiexec /x "$msi" /qn > /dev/null 2>&1 || fail "the silent uninstall failed"
gone() { [ ! -e "$work/install/norvane.exe" ] && [ ! -e "$work/install/Norvane.ini" ]; }
until_true gone || fail "uninstalling left the launcher or its settings: $(ls "$work/install")"
! wine reg query "$run_key" /v Norvane > /dev/null 2>&1 || fail "uninstalling left the log-on start"
echo "ok: uninstalled cleanly"
