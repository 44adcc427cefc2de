#pragma once
#include "DateTime.h"
#include "RemoteList.h"
#include "SignedManifest.h"

#include <cstdint>
#include <functional>

#include <functional>
#include <optional>
#include <string>

// One out-of-date file: the local record's spelling, the central spelling and the central age;
// what the signed manifest says it is, when one guards the installation.
struct TFetch {
  std::string FileName;
  std::string RemoteName;
  platform::TDateTime Age = 0.0;
  std::optional<TManifestFile> Signed{};
  // Hears how many bytes of the file have been written so far and of how many (0: not known
  // yet); from the fetch's thread, counted again from 0 when the file is written anew.
  std::function<void(std::uint64_t, std::uint64_t)> Progress{};
};

// Where an update gets the central installation from: a shared folder or the file server.
class IFileSource {
public:
  virtual ~IFileSource() = default;
  // On the caller's thread; raises when the central installation cannot be listed.
  virtual void FillRemoteList(TRemoteList& ARemoteList) = 0;
  // On a worker thread; raises when the file could not be fetched. Never leaves a partial file
  // under the real name, and never removes a working copy before its replacement is complete.
  // False when the file turned out to be up to date already (another process fetched it).
  // The file's content is on disk when this returns; flushing its folder, which makes the
  // rename durable too, is left to the caller, once for all the files of a run.
  virtual bool UpdateFile(const TFetch& AFetch) = 0;
  // A central file by its central name, piece by piece as it arrives; raises why it could not
  // be read whole, or when it is larger than `AMaxBytes`. `AAge`: the age the central listing
  // gave it, when it was listed first: bytes of another version are refused. The age of what was
  // read, when the source can say.
  virtual std::optional<platform::TDateTime>
  ReadCentralFile(const std::string& ARemoteName, std::size_t AMaxBytes,
                  const std::function<void(std::string_view)>& AChunk,
                  std::optional<platform::TDateTime> AAge);
};

// True when a file is at `ALocalPath` and its age is `AAge`. The missing age is a possible
// central age too, so existence is checked, not inferred from the age.
bool IsUpToDate(const std::string& ALocalPath, platform::TDateTime AAge);
