#!/usr/bin/env bash
# Installs the Debian 12 packages one use of the project needs, by tier:
#   run      build the launcher and run it (make run): compilers, Qt, the libraries, Xvfb, fonts
#   test     every test and fuzzer on Linux (make test): window manager, xdotool, proxy, web
#            server, clang, the format and tidy checkers, the tools the test scripts call
#   bench    the benchmarks beside their peer tools: hyperfine, wrk, curl, jq, python3, bc, nginx
#   windows  the cross compiler, Wine, wixl, msitools (msiinfo) and osslsigncode of the Windows build
#   install-deps.sh [TIER...]        (no tier: run)
# Idempotent: packages already present are left alone.
set -euo pipefail

run=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev libssl-dev ca-certificates
  nlohmann-json3-dev libspdlog-dev
  libicu-dev
  libpng-dev zlib1g-dev libjpeg62-turbo-dev
  libcpp-httplib-dev libboost-dev
  libgtest-dev libgmock-dev
  xvfb xauth xdg-utils tzdata
  fonts-dejavu-core fonts-open-sans fonts-urw-base35
)
test=(
  clang libclang-rt-14-dev clang-format clang-tidy shellcheck
  xdotool x11-apps icewm wmctrl
  curl jq openssl strace iproute2 procps
  squid nginx-light python3 systemd adduser
)
bench=(hyperfine wrk curl jq iproute2 python3 bc nginx-light)
windows=(g++-mingw-w64-x86-64-posix googletest wine wine64 wixl msitools x11-utils x11-apps osslsigncode openssl)

packages=()
for tier in "${@:-run}"; do
  case "$tier" in
  run) packages+=("${run[@]}") ;;
  test) packages+=("${run[@]}" "${test[@]}") ;;
  bench) packages+=("${run[@]}" "${bench[@]}") ;;
  windows | --windows) packages+=("${run[@]}" "${windows[@]}") ;;
  *) echo "install-deps.sh: unknown tier $tier (run, test, bench, windows)" >&2; exit 64 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# The proxy and web server are started by the tests themselves, on loopback ports of their own:
# keep the packages from starting system services while they are installed.
policy=/usr/sbin/policy-rc.d
added_policy=""
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"
  added_policy=yes
fi
trap '[ -n "$added_policy" ] && $sudo rm -f "$policy"' EXIT
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
