/*
 * Gives sources a default refusal for single central files and checks whether a local file already
 * carries a central age.
 */
#include "FileSource.h"

#include "Errors.h"
#include "FileTimes.h"
#include "Paths.h"
#include "TextCase.h"

std::optional<platform::TDateTime>
IFileSource::ReadCentralFile(const std::string& ARemoteName, std::size_t,
                             const std::function<void(std::string_view)>&,
                             std::optional<platform::TDateTime>) {
  throw platform::EError(ARemoteName + ": this source reads no single files");
}

bool IsUpToDate(const std::string& ALocalPath, platform::TDateTime AAge) {
  const platform::TDateTime age = platform::GetFileAge(ALocalPath);
  // A MissingAge match alone could mean there is no file at all, so existence then decides.
  return age == platform::StampedLocalAge(AAge) &&
         (age != platform::MissingAge || platform::FileExists(ALocalPath));
}
