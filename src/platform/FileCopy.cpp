/*
 * Copies a file into a replacement of its target, which is committed only after the copy, the
 * optional check and the permission mapping have all succeeded.
 */
#include "FileCopy.h"

#include "ReplacementFile.h"

namespace platform {

unsigned CopyPermissions(std::string_view name, unsigned sourceMode) {
  // Never writable by group or others: other accounts of the workstation run these files.
  unsigned bits = sourceMode & 0755;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  const bool program = name.size() >= 4 && name[name.size() - 4] == '.' &&
                       lower(name[name.size() - 3]) == 'e' && lower(name[name.size() - 2]) == 'x' &&
                       lower(name[name.size() - 1]) == 'e';
  // Example: a 0600 file named "a.EXE" becomes 0700, and a 0644 one becomes 0755; a non-program at
  // 0666 is cut to 0644.
  if (program)
    bits |= 0100 | (bits & 0444) >> 2;
  return bits;
}

void CopyFileWithProgress(std::string_view source, std::string_view target,
                          const TCopyProgress& progress,
                          const std::function<void(std::string_view)>& seen,
                          const std::function<void()>& beforeReplace) {
  TReplacementFile out(target);
  const TCopiedFile copied = CopyFileInto(source, out.Handle(), progress, seen);
  // If this raises, the commit is never reached, so the target keeps its old bytes.
  if (beforeReplace)
    beforeReplace();
  out.Commit(LocalAgeFromInstant(copied.Written), CopyPermissions(target, copied.Mode));
}

} // namespace platform
