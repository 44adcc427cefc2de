/*
 * Builds the launcher's JSON folder listing by walking the tree under a root folder through open
 * descriptors. BuildListing resolves the asked folder through the root, and a TLister walks it
 * depth first. Walk reads each folder's entries and hands every name to Entry. Entry stats it
 * without following links, resolves links through the root, descends into folders when recursive,
 * and passes matching regular files to Add, which appends one JSON record. A resource shortage,
 * passing the name or byte limit, or the stopping flag each end the walk. BuildListing turns the
 * first two into an error record, while a stop returns what was found, closed with "]".
 */
#include "Listing.h"

#include "DateTime.h"
#include "Errors.h"
#include "Log.h"
#include "PosixTime.h"
#include "TextCase.h"
#include "Wildcard.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {
bool IsUtf8(std::string_view text) {
  return platform::ValidUtf8Length(text) == text.size();
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(c));
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

void AppendAge(std::string& out, const platform::TInstant& written) {
  out += '"';
  out += AgeText(written);
  out += '"';
}

} // namespace

// Local clock time with milliseconds and "Z": the launcher reads the clock time as written and
// stamps the downloaded file with it, so the two ages compare equal afterwards.
std::string AgeText(const platform::TInstant& written) {
  const platform::DateTimeParts p =
      platform::DecodeDateTime(platform::LocalAgeFromInstant(written));
  // A stamp with a four-digit year is 24 characters, such as "2024-01-02T03:04:05.006Z", so 40
  // leaves room.
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", p.Year, p.Month, p.Day,
                p.Hour, p.Minute, p.Second, p.MilliSecond);
  return text;
}

namespace {
// The launcher's own limits for one listing: a larger one would be refused there anyway, and
// links between sibling folders can make a small tree list without end.
constexpr std::size_t MaxNames = 1'000'000;
// 64u << 20 is 67,108,864 bytes, 64 MiB. Add checks the body plus the name against it before each
// record, without the record's own JSON framing.
constexpr std::size_t MaxBytes = 64u << 20;

class TLister {
public:
  TLister(const TRootFolder& root, const std::string& mask, bool recursive,
          const std::atomic<bool>& stopping)
      : FRoot(root), FMask(NormalMask(mask)), FRecursive(recursive), FStopping(stopping) {}

  TListing Result;
  bool Incomplete = false; // the system lacked the means to read part of the tree
  bool TooLarge = false;

  // `folder` is open; `onDisk` is its link-free path below the root, for following links.
  void Walk(int folder, const std::string& onDisk, const std::string& prefix) {
    // Opens "." through the folder's descriptor instead of handing `folder` to fdopendir, because
    // closedir closes the descriptor the DIR was made from, and the caller still owns `folder`.
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
      const int error = errno;
      if (fd >= 0)
        close(fd);
      Unreadable(onDisk, error);
      return;
    }
    struct stat self {};
    fstat(folder, &self);
    // The folder stays on FAncestors only while its own entries are walked, so IsAncestor refuses
    // a folder already on the current path, as a link leading back up would be.
    FAncestors.emplace_back(self.st_dev, self.st_ino);
    for (;;) {
      // readdir returns null both at the end and on failure: only a nonzero errno afterwards marks
      // a failure.
      errno = 0;
      const dirent* entry = readdir(dir); // NOLINT(concurrency-mt-unsafe): a stream of its own
      if (!entry) {
        if (errno != 0)
          Unreadable(onDisk, errno);
        break;
      }
      // Checked after each read, so a shortage, an overflow or a shutdown ends this loop and every
      // enclosing one, each still popping its ancestor and closing its stream.
      if (Stopped())
        break;
      const std::string name = entry->d_name;
      if (name == "." || name == "..")
        continue;
      Entry(folder, onDisk, prefix, name);
    }
    FAncestors.pop_back();
    closedir(dir);
  }

private:
  bool Stopped() const {
    return Incomplete || TooLarge || FStopping.load(std::memory_order_relaxed);
  }

  // A part of the tree that cannot be read: for lack of descriptors or memory the listing is
  // not whole; for any other reason it is left out, and said so in the log.
  void Unreadable(const std::string& onDisk, int error) {
    // A shortage sets Incomplete, so BuildListing answers 503 instead of serving a listing that
    // silently misses files; any other error drops only this part of the tree, with a single
    // warning.
    if (IsResourceShortage(error)) {
      Incomplete = true;
      server_log::Line("a listing could not be built: " + platform::SystemErrorMessage(error));
      return;
    }
    const std::string& root = FRoot.Path();
    server_log::WarnOnce(
        "left out of listings, it cannot be read: " +
        server_log::Escaped(root + (root == "/" || onDisk.empty() ? "" : "/") + onDisk) + ": " +
        platform::SystemErrorMessage(error));
  }

  void Entry(int folder, const std::string& onDisk, const std::string& prefix,
             const std::string& name) {
    std::string childOnDisk = onDisk.empty() ? name : onDisk + "/" + name;
    struct stat st {};
    // The entry is stat'ed as itself, so a link's target goes through FRoot.Resolve and is checked
    // against the root. ENOENT means the entry was removed after the folder was read, and it is
    // skipped without a warning.
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) // gone since the folder was read
        Unreadable(childOnDisk, errno);
      return;
    }
    if (!IsUtf8(name)) {
      const std::string& root = FRoot.Path();
      server_log::WarnOnce("left out of listings, its name is not UTF-8: " +
                           server_log::Escaped(root + (root == "/" ? "" : "/") + childOnDisk));
      return;
    }
    TFd opened;
    if (S_ISLNK(st.st_mode)) {
      // A link is listed only where it leads to, and only when that lies inside the root.
      TResolved target = FRoot.Resolve(childOnDisk, TWant::Any);
      // Unavailable is passed on as EMFILE so Unreadable treats it as a shortage and marks the
      // listing Incomplete; a Missing or Refused target is skipped silently.
      if (target.Check == TPathCheck::Unavailable)
        Unreadable(childOnDisk, EMFILE);
      if (target.Check != TPathCheck::Found)
        return;
      st = target.Stat;
      opened = std::move(target.Fd);
      // From here the target's stat, descriptor and path are used, so later links are resolved
      // from where this one leads, while the listed name keeps the link's own name in `prefix +
      // name`.
      childOnDisk = target.Relative;
    }
    if (S_ISDIR(st.st_mode)) {
      if (!FRecursive || IsAncestor(st))
        return;
      // A resolved link's folder is reopened from its descriptor. Otherwise it is opened by name
      // with O_NOFOLLOW, so an entry swapped for a link after the stat fails with ELOOP and is
      // skipped instead of followed.
      TFd child =
          opened
              ? TFd(openat(opened.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
              : TFd(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (child)
        Walk(child.Get(), childOnDisk, prefix + name + "\\");
      else if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) // gone or swapped meanwhile
        Unreadable(childOnDisk, errno);
    } else if (S_ISREG(st.st_mode) && MatchesNormalMask(name, FMask)) {
      // Only regular files are listed. A file b.txt in subfolder a is listed as "a\b.txt", because
      // each level adds its name and a backslash to `prefix`.
      Add(prefix + name, platform::InstantFromTimespec(st.st_mtim));
    }
  }

  bool IsAncestor(const struct stat& st) const {
    return std::find(FAncestors.begin(), FAncestors.end(), std::make_pair(st.st_dev, st.st_ino)) !=
           FAncestors.end();
  }

  void Add(const std::string& relative, const platform::TInstant& written) {
    std::string& out = Result.Body;
    if (Result.Files >= MaxNames || out.size() + relative.size() > MaxBytes) {
      TooLarge = true;
      return;
    }
    // The first record goes in without a comma. Files counts the records and is checked against
    // MaxNames.
    out += Result.Files++ ? ",{\"FileName\":" : "{\"FileName\":";
    AppendJsonString(out, relative);
    out += ",\"Age\":";
    AppendAge(out, written);
    out += '}';
    // Keyed by the upper-cased name. A second name with the same key is still listed; only a
    // warning naming it and the first is logged.
    const auto [found, added] = FByKey.try_emplace(platform::AnsiUpperCase(relative), relative);
    if (!added)
      server_log::WarnOnce("names that differ only in letter case stop every update: " +
                           found->second + " and " + relative);
  }

  const TRootFolder& FRoot;
  const std::string FMask;
  const bool FRecursive;
  const std::atomic<bool>& FStopping;
  std::vector<std::pair<dev_t, ino_t>> FAncestors;
  std::unordered_map<std::string, std::string> FByKey;
};

TListing Error(int status, const std::string& error, const std::string& detail) {
  TListing listing;
  listing.Status = status;
  listing.Body = ErrorRecord(status, error, detail);
  return listing;
}
} // namespace

std::string ErrorRecord(int status, const std::string& error, const std::string& detail) {
  std::string record = "{\"Error\":";
  AppendJsonString(record, error);
  record += ",\"Status\":" + std::to_string(status) + ",\"Detail\":";
  // The detail may echo a client's bytes: anything that is not UTF-8 is escaped so the record
  // stays valid JSON.
  AppendJsonString(record, IsUtf8(detail) ? detail : server_log::Escaped(detail));
  return record + "}";
}

TListing BuildListing(const TRootFolder& root, const std::string& folder, const std::string& mask,
                      bool recursive, const std::atomic<bool>& stopping) {
  // Refused, Unavailable and Missing become 400, 503 and 404 before any walk starts.
  const TResolved resolved = root.Resolve(folder, TWant::Folder);
  if (resolved.Check == TPathCheck::Refused)
    return Error(400, "Bad Request", "The folder " + folder + " is outside the root");
  if (resolved.Check == TPathCheck::Unavailable)
    return Error(503, "Service Unavailable", "The server is short of resources; try again");
  if (resolved.Check == TPathCheck::Missing)
    return Error(404, "Not Found", "The folder " + folder + " does not exist");
  TLister lister(root, mask, recursive, stopping);
  // The array is opened before the walk and closed only on the paths that return a listing, a
  // stopped walk included.
  lister.Result.Body = "[";
  lister.Walk(resolved.Fd.Get(), resolved.Relative, "");
  if (lister.Incomplete)
    return Error(503, "Service Unavailable", "The server is short of resources; try again");
  if (lister.TooLarge) {
    // MaxBytes >> 20 gives the 64 of the message.
    server_log::WarnOnce("a listing passes " + std::to_string(MaxNames) + " names or " +
                         std::to_string(MaxBytes >> 20) + " MiB: " + folder);
    return Error(500, "Internal Server Error",
                 "The listing of " + folder + " passes " + std::to_string(MaxNames) + " names or " +
                     std::to_string(MaxBytes >> 20) +
                     " MiB (links that lead to folders listed already?)");
  }
  lister.Result.Body += "]";
  return std::move(lister.Result);
}
