/*
 * Thin wrappers over POSIX file calls. Each takes paths that may use backslashes and turns them
 * into slashes through ToNativePath before any system call.
 */
#include "Paths.h"

#include "Errors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

// Only separators change: "a\\b\\c.txt" becomes "a/b/c.txt".
std::string ToNativePath(std::string_view path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

namespace {
bool StatIs(std::string_view path, mode_t type) {
  if (path.empty())
    return false;
  struct stat st {};
  return stat(ToNativePath(path).c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}
} // namespace

bool FileExists(std::string_view path) {
  return StatIs(path, S_IFREG);
}
bool DirectoryExists(std::string_view path) {
  return StatIs(path, S_IFDIR);
}

// Trailing slashes are dropped, keeping a lone "/", and each missing parent is made first: "/x/y/"
// becomes "/x/y", which makes "/x" and then "/x/y".
void ForceDirectories(std::string_view path) {
  std::string native = ToNativePath(path);
  while (native.size() > 1 && native.back() == '/')
    native.pop_back();
  if (native.empty() || DirectoryExists(native))
    return;
  const auto slash = native.find_last_of('/');
  if (slash != std::string::npos && slash > 0)
    ForceDirectories(native.substr(0, slash));
  // Another fetch may create the same folder at the same moment: EEXIST on a folder is fine.
  if (mkdir(native.c_str(), 0777) != 0 && !(errno == EEXIST && DirectoryExists(native)))
    RaiseLastOSError(errno);
}

bool CreateDir(std::string_view path) {
  return mkdir(ToNativePath(path).c_str(), 0777) == 0;
}

bool SetCurrentFolder(std::string_view path) {
  return chdir(ToNativePath(path).c_str()) == 0;
}

// A failing mkdir, as for a folder already there, is ignored: lstat decides, so a link fails, as
// does a folder owned by another user or open to group or others.
bool EnsurePrivateFolder(std::string_view path) {
  const std::string native = ToNativePath(path);
  mkdir(native.c_str(), 0700);
  struct stat st {};
  return lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 077) == 0;
}

std::string CurrentExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::optional<std::uint64_t> FreeDiskBytes(std::string_view path) {
  struct statvfs disk {};
  if (statvfs(ToNativePath(path).c_str(), &disk) != 0)
    return std::nullopt;
  // Blocks left for unprivileged users times the fragment size.
  return std::uint64_t(disk.f_bavail) * std::uint64_t(disk.f_frsize);
}

// The new link is made under a side name and renamed over the old one, so the name always exists
// during the switch. A missing link is made; any other file there stops it.
void RepointLink(std::string_view link, std::string_view target) {
  const std::string native = ToNativePath(link);
  struct stat st {};
  if (lstat(native.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
    throw EError(std::string(link) + " is there and is no link");
  const std::string fresh = native + ".norvane-new";
  // symlink fails on an existing name, so a leftover from an interrupted call is removed first.
  unlink(fresh.c_str());
  if (symlink(ToNativePath(target).c_str(), fresh.c_str()) != 0)
    RaiseLastOSError(errno);
  if (rename(fresh.c_str(), native.c_str()) != 0) {
    // Saved before unlink can overwrite errno.
    const int error = errno;
    unlink(fresh.c_str());
    RaiseLastOSError(error);
  }
}

std::optional<std::string> ResolvedPath(std::string_view path) {
  char resolved[PATH_MAX];
  if (!realpath(ToNativePath(path).c_str(), resolved))
    return std::nullopt;
  return std::string(resolved);
}

} // namespace platform
