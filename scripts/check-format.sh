#!/usr/bin/env bash
# Refuses C++ sources that clang-format (.clang-format) would change: the layout is the tool's,
# so a review reads what changed, not how it was spaced. `clang-format -i FILE` mends one.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! out=$(git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror 2>&1); then
  echo "$out" | grep -E '^[^ ].*(warning|error):' | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  echo "check-format: run clang-format -i on the files above"
  exit 1
fi
echo "check-format: clean"
