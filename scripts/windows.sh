#!/usr/bin/env bash
# The Windows leg: cross-builds with mingw-w64 into build-windows/ and runs its tests under Wine
# (a Wine prefix of its own inside the build folder, prepared once before the tests start in
# parallel).   scripts/windows.sh [--no-tests]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export WINEDEBUG=-all WINEPREFIX="$PWD/build-windows/wine"

cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DNORVANE_FILESERVER="$PWD/build/server/norvane-fileserver" \
  -DNORVANE_WERROR="${NORVANE_WERROR:-OFF}" >/dev/null
cmake --build build-windows -j "$jobs"
[ "${1:-}" = --no-tests ] && exit 0
# The Windows client is tried against the Linux reference file server and the Linux rest_peer.
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target norvane-fileserver rest_peer
# The tests share one X display (the end-to-end test brings its own): the prefix's desktop
# belongs to the first program that needs one, so a test that makes windows must find it there.
# One Wine server and session for the whole run, started here with no test's output attached:
# an idle server ends three seconds after its last program, and a program that starts just then
# meets a closed socket ("recvmsg: Connection reset by peer"); and the session's own processes
# (explorer, services) inherit the output pipes of the program that starts them, so the test
# that did would wait for them to end. A hang ends at the time-out instead of holding CI.
tests/support/with_xvfb.sh 1280x800x24 bash -c "
  [ -d '$WINEPREFIX' ] || wineboot -i >/dev/null 2>&1
  timeout 60 wineserver -w
  wineserver -p
  trap 'wineserver -k; timeout 20 wineserver -w' EXIT
  wineboot </dev/null >/dev/null 2>&1
  ctest --test-dir build-windows --output-on-failure -j $jobs --timeout 120"
