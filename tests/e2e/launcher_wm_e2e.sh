#!/usr/bin/env bash
# The real launcher under a window manager with a notification area (icewm on Xvfb), as users
# find it: 20 times in a row, the close button hides the window and it comes back on the first
# try, and stays - through the notification icon (a double click, or its menu's "Abre…") and
# through a second launch. Then, with a message open, the icon's menu still opens and its
# "Fecha…" ends the launcher.
#   launcher_wm_e2e.sh BUILD_DIR      (run under an X server of its own, tests/support/with_xvfb.sh; needs icewm, wmctrl and xdotool)
# shellcheck source=../support/prologue.sh
source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
build=$(realpath "$1")
launcher_pid='' wm_pid=''
cleanup() {
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}

export XDG_RUNTIME_DIR=$work/run XDG_STATE_HOME=$work/state
mkdir -m 700 "$XDG_RUNTIME_DIR" "$work/central" "$work/install"
cp "$build/src/app/norvane" "$work/install/norvane"
printf '[Servidor]\nLocal Exe=%s\n' "$work/central" > "$work/install/Norvane.ini"

wait_display
icewm > "$work/icewm.log" 2>&1 & wm_pid=$!
# Its notification area must be there before the launcher looks for one.
until_true sh -c 'wmctrl -m > /dev/null 2>&1' || fail "icewm did not start: $(cat "$work/icewm.log")"
"$work/install/norvane" > "$work/launcher.log" 2>&1 & launcher_pid=$!

visible() { xdotool search --onlyvisible --name '^Norvane - Marund' 2>/dev/null | matches -x "$window"; }
hidden() { ! visible; }

window=
find_window() {
  window=$(xdotool search --onlyvisible --name '^Norvane - Marund' 2>/dev/null | sed -n 1p) &&
    [ -n "$window" ]
}
until_true find_window || fail "no launcher window"
# The notification icon: the launcher's small window in the notification area.
icon=
find_icon() {
  for w in $(xdotool search --classname '^norvane$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$w" != "$window" ] && [ "$WIDTH" -ge 8 ] && [ "$WIDTH" -le 64 ] && icon=$w && return 0
  done
  return 1
}
until_true find_icon || fail "no notification icon"

# The icon's menu: Down picks its first item ("Abre…"), Up its last ("Fecha…"). Its keys go
# only once the menu is up: earlier, they would reach another window.
menu_open() {
  for w in $(xdotool search --onlyvisible --classname '^norvane$' 2>/dev/null); do
    [ "$w" = "$window" ] || [ "$w" = "$icon" ] && continue
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$HEIGHT" -lt 100 ] && [ "$WIDTH" -gt 64 ] && return 0
  done
  return 1
}
icon_menu() {
  xdotool mousemove --window "$icon" 12 12 click 3
  until_true menu_open || fail "the icon's menu did not open"
  xdotool key "$1" Return
}
restore() {
  wmctrl -i -c "$window" # the close button, through the window manager
  until_true hidden || fail "round $round: the close button did not hide the window"
  case $1 in
  launch) timeout 20 "$work/install/norvane" || fail "round $round: the second launch failed" ;;
  double-click) xdotool mousemove --window "$icon" 12 12 click 1 sleep 0.1 click 1 ;;
  menu) icon_menu Down ;;
  esac
  until_true visible || fail "round $round: the $1 did not restore the window"
  sleep 0.4 # a late hide would come now
  visible || fail "round $round: restored by the $1, then gone again"
}
for round in $(seq 20); do
  restore launch
  if [ $((round % 2)) = 1 ]; then restore double-click; else restore menu; fi
done
kill -0 "$launcher_pid" || fail "the launcher is gone"
echo "ok: 20 times closed and restored from the icon and by a second launch, first try each time"

# A module that is not installed says so in a message; the icon's menu opens all the same.
xdotool mousemove --window "$window" 265 269 click 1
until_true sh -c "xdotool search --onlyvisible --name '^Informação\$' > /dev/null 2>&1" ||
  fail "no message"
icon_menu Up
ended() { ! kill -0 "$launcher_pid" 2>/dev/null; }
until_true ended || fail "with a message open, the icon's Fecha did not end the launcher"
launcher_pid=
echo "ok: with a message open, the icon's menu ended the launcher"
# What the clerk was shown is in IT's log once the launcher has ended.
grep -q 'error .*shown to the clerk: ' "$work/state/norvane/norvane.log" ||
  fail "IT's log lacks the message: $(cat "$work/state/norvane/norvane.log")"
echo "ok: IT's log holds the message the clerk saw"
