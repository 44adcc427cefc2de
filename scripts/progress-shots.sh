#!/usr/bin/env bash
# The pictures of docs/ that show a release day's progress: the demo installation fetching a
# 60 MB module from the reference file server over a 2 Mbit/s link (a token bucket on the
# loopback of a network namespace of its own), under icewm with the Qt shell and under Wine with
# the Win32 shell. Run as root, after make build and make windows:
#   progress-shots.sh [BUILD_DIR [WINDOWS_BUILD_DIR]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
windows=$(realpath "${2:-build-windows}")
if [ "${NORVANE_SHOTS_NETNS:-}" != 1 ]; then
  exec unshare -n env NORVANE_SHOTS_NETNS=1 "$0" "$build" "$windows"
fi
ip link set lo up
ip link set lo mtu 1500
tc qdisc add dev lo root tbf rate 2mbit burst 16kb latency 200ms

export NORVANE_DEMO_PORT=8780
bash scripts/make-demo.sh "$build" --server > /dev/null
head -c $((60 << 20)) /dev/urandom > demo/central/Treasury.exe
# shellcheck source=tests/support/ports.sh
source tests/support/ports.sh
share_with_server_account demo/central
"$build/server/norvane-fileserver" --root demo/central --listen 127.0.0.1:$NORVANE_DEMO_PORT \
  > /dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT

# shot PROGRAM... : starts the launcher, clicks Financeiro, and after 8 s saves its window.
shot() {
  local out=$1
  shift
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    out=$1; shift
    icewm > /dev/null 2>&1 &
    sleep 1
    cd demo/install
    "$@" > /dev/null 2>&1 &
    launcher=$!
    window=""
    for _ in $(seq 300); do
      window=$(xdotool search --onlyvisible --name "Norvane" 2>/dev/null | head -n 1) || true
      [ -n "$window" ] && break
      sleep 0.2
    done
    [ -n "$window" ] || { echo "no launcher window for $out" >&2; exit 1; }
    sleep 3 # the start-up update of the shared files
    xdotool mousemove --window "$window" 819 430 click 1
    sleep 8
    eval "$(xdotool getwindowgeometry --shell "$window")"
    "'"$build"'/tools/norvane-screenshot" "$out" "$X" "$Y" "$WIDTH" "$HEIGHT"
    kill "$launcher" 2> /dev/null || true
  ' shots "$out" "$@"
}

rm -f demo/install/Treasury.exe
shot "$PWD/docs/menu-progress.png" ./norvane
if [ -f "$windows/src/app/norvane.exe" ]; then
  # The demo's DLLs are text stand-ins, and Wine's own user32 loads zlib1.dll from the program's
  # folder first: the stand-ins go for this picture.
  rm -f demo/install/Treasury.exe demo/install/*.dll demo/install/*.norvane-part
  cp "$windows/src/app/norvane.exe" demo/install/norvane.exe
  export WINEDEBUG=-all WINEPREFIX=$windows/wine
  wineboot < /dev/null > /dev/null 2>&1 || true
  shot "$PWD/docs/windows-menu-progress.png" wine ./norvane.exe
  wineserver -k || true
fi
echo "docs/menu-progress.png and docs/windows-menu-progress.png written"
