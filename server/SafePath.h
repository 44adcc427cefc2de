#pragma once
#include "OwnedFd.h"

#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>

using platform::TFd;

// Unavailable: the system lacked the means to look (out of file descriptors or memory), so
// whether the name exists is not known.
enum class TPathCheck { Found, Missing, Refused, Unavailable };

// True for the errors that say the system lacked the means, not that the name is wrong.
bool IsResourceShortage(int error);

// The one spelling of a name below the root that Resolve reads the same way: its parts joined
// by '', empty and "." parts dropped ("" for the root). A name Resolve refuses stays as it is.
std::string NormalRelative(std::string_view relative);
// What the caller will do with what it finds: read a file, read a folder, or only look at it.
enum class TWant { File, Folder, Any };

struct TResolved {
  TPathCheck Check = TPathCheck::Missing;
  TFd Fd;               // open as wanted; for a file, a regular file only
  struct stat Stat {};  // of what Fd holds
  std::string Relative; // below the root, '/' between parts, links resolved, spelled as on disk
};

// The served tree. A request's name is resolved one part at a time against folders already
// open, matched to what is on disk without regard to letter case (exact spelling first); links
// are read and followed here, never by the kernel, so a link swapped in during a request cannot
// lead out of the root. Names that try to leave the root ("..", absolute names, drive letters,
// NUL bytes, links that lead out) are refused.
class TRootFolder {
public:
  // Raises std::runtime_error when `path` is not a folder that can be opened.
  explicit TRootFolder(const std::string& path);

  const std::string& Path() const { return FPath; }
  int Fd() const { return FFd.Get(); }

  // `relative`: '\' or '/' between parts; empty or "\" is the root itself.
  TResolved Resolve(std::string_view relative, TWant want) const;

  class TFolderIndex;

private:
  std::string FPath; // canonical
  TFd FFd;
  // Names by their capitals, per folder while its age is unchanged: a name asked for in
  // another spelling (or missing) reads a large folder once, not once per request.
  std::shared_ptr<TFolderIndex> FIndex;
};
