#!/usr/bin/env bash
# Refuses byte-string file calls and per-system #ifdefs outside the platform layer and the HTTP
# transport: elsewhere paths are UTF-8, which Windows' narrow calls would read in the ANSI code
# page. Refuses system, toolkit and native-platform headers in the core folders (the shells live
# in qt/ and win32/ below them). The reference file server (server/) is Linux's alone and not
# looked at.
set -euo pipefail
cd "$(dirname "$0")/.."
calls='(^|[^.>:\w])(::)?(fopen|freopen|open|openat|creat|unlink|unlinkat|rmdir|mkdir|stat|lstat|fstatat|opendir|fdopendir|rename|renameat|utimensat|chmod|access|truncate|_wfopen|_wopen)\s*\('
streams='std::(i|o)?fstream\b'
ifdefs='^\s*#\s*(ifdef|ifndef|if\s+!?\s*defined|elif\s+!?\s*defined)\b'
files=$(find src tools/update -name '*.cpp' -o -name '*.h' |
        grep -v -E '^src/platform/|^src/fileserver/(posix|win32)/' | sort)
found=0
for pattern in "$calls" "$streams" "$ifdefs"; do
  # Comments are prose, not calls.
  if hits=$(grep -n -P "$pattern" $files | grep -v -P '^[^:]+:\d+:\s*//'); then
    echo "$hits"
    found=1
  fi
done
if [ "$found" = 1 ]; then
  echo "check-system-calls: file calls and #ifdefs belong in src/platform/ (or the HTTP transport)"
  exit 1
fi
core=$(find src/app src/dialogs src/updater src/tasks src/fileserver src/platform -maxdepth 1 \
         \( -name '*.cpp' -o -name '*.h' \) | sort)
headers='^\s*#\s*include\s*[<"]((Q|Qt)[A-Za-z]*|windows\.h|win[a-z0-9]*\.h|shellapi\.h|shlobj\.h|objbase\.h|wincodec\.h|unistd\.h|fcntl\.h|dirent\.h|pthread\.h|dlfcn\.h|sys/[^>]+|curl/[^>]+|png\.h|jpeglib\.h|WideText\.h|OwnedFd\.h|OwnedHandle\.h|PosixTime\.h)[>"]'
if hits=$(grep -n -P "$headers" $core); then
  echo "$hits"
  echo "check-system-calls: system and toolkit headers belong in the shells (qt/, win32/) and src/platform/"
  exit 1
fi
echo "check-system-calls: clean"
