#!/usr/bin/env bash
# clang-tidy's chosen checks (.clang-tidy) over our own C++ for Linux: src/, server/, tools/,
# in parallel, each file's clean verdict kept (scripts/tidy-cached.py).
# Reads the compile commands of BUILD (default: build), configuring it first when it has none.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/compile_commands.json" ] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVANE_WERROR=ON >/dev/null
# The file server's coroutines are left out: clang 14 cannot read libstdc++'s <coroutine>.
# A file whose preprocessed text, flags and checks are unchanged keeps its clean verdict.
grep -o '"file": "[^"]*"' "$build/compile_commands.json" | cut -d'"' -f4 |
  grep -E "^$PWD/(src|server|tools)/" | grep -v "/server/FileServer.cpp$" | sort -u |
  tr '\n' '\0' | xargs -0 python3 scripts/tidy-cached.py "$build"
echo "check-tidy: clean"
