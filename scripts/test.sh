#!/usr/bin/env bash
# Builds and runs every test: a plain build, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer and under ThreadSanitizer, bounded fuzzing, and the Windows build
# under Wine. Fails on the first failing step.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# Each step says when it starts, counted from the first, so CI's time is seen step by step.
start=$SECONDS
step() { printf '\n=== %s (at %d s) ===\n' "$*" "$((SECONDS - start))"; }

step "system calls only in the platform layer, sources as clang-format lays them out, scripts as shellcheck reads them, C++ as clang-tidy's chosen checks read it"
bash scripts/check-system-calls.sh
bash scripts/check-format.sh
git ls-files -z '*.sh' .ci/run | xargs -0 shellcheck -x -S warning
bash scripts/check-tidy.sh build

step "plain build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVANE_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

step "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNORVANE_SANITIZE=address,undefined \
  -DNORVANE_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp ctest --test-dir build-asan --output-on-failure -j "$jobs"

step "ThreadSanitizer (the engine, the server and the Qt shell; Qt's own libraries by name in tsan.supp)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNORVANE_SANITIZE=thread \
  -DNORVANE_WERROR=ON >/dev/null
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan.supp" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs"

step "Fuzzing the readers of what comes from outside: listings, error records, dates, the server's request targets, pictures, settings, the signed manifest, the kept listing, keys and signatures"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DNORVANE_FUZZ=ON -DNORVANE_GUI=OFF -DNORVANE_TESTS=OFF \
  -DNORVANE_SANITIZE=address,undefined >/dev/null
targets=(listing request picture ini manifest kept_listing crypto)
cmake --build build-fuzz -j "$jobs" --target "${targets[@]/%/_fuzz}"
# fuzz NAME CORPUS: a bounded run from a copy of the kept corpus; what found new paths is merged
# back into it, for a developer to commit (CI's clone is thrown away). Each fuzzer is one thread:
# as many run at once as there are cores, each for its full time.
fuzz() {
  local corpus
  corpus=$(mktemp -d)
  cp "$2"/* "$corpus"/
  "build-fuzz/fuzz/$1" -max_total_time="${FUZZ_SECONDS:-20}" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
  "build-fuzz/fuzz/$1" -merge=1 -max_len=4096 "$2" "$corpus" > /dev/null 2>&1
  rm -rf "$corpus"
}
fuzzers=(listing_fuzz:fuzz/corpus request_fuzz:fuzz/request_corpus
  picture_fuzz:fuzz/picture_corpus ini_fuzz:fuzz/ini_corpus manifest_fuzz:fuzz/manifest_corpus
  kept_listing_fuzz:fuzz/kept_listing_corpus crypto_fuzz:fuzz/crypto_corpus)
fuzz_logs=$(mktemp -d)
running=()
for pair in "${fuzzers[@]}"; do
  name=${pair%%:*}
  fuzz "$name" "${pair#*:}" > "$fuzz_logs/$name" 2>&1 & running+=("$!:$name")
  if [ ${#running[@]} -ge "$jobs" ] || [ "$pair" = "${fuzzers[-1]}" ]; then
    for entry in "${running[@]}"; do
      status=0
      wait "${entry%%:*}" || status=$?
      echo "--- ${entry#*:}"
      cat "$fuzz_logs/${entry#*:}"
      [ "$status" -eq 0 ] || exit "$status"
    done
    running=()
  fi
done
rm -rf "$fuzz_logs"

step "Windows: mingw-w64 cross build, tests under Wine"
NORVANE_WERROR=ON bash scripts/windows.sh
echo "=== every step passed in $((SECONDS - start)) s ==="
