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

TContentCheck::TContentCheck(const TFetch& AFetch) : FFetch(AFetch) {
  if (FFetch.Signed)
    FHash.emplace();
}

std::function<void(std::string_view)> TContentCheck::Observer() {
  if (!FHash)
    return {};
  return [this](std::string_view bytes) {
    FSize += bytes.size();
    FHash->Update(bytes);
  };
}

void TContentCheck::Restart() {
  if (FHash)
    FHash.emplace();
  FSize = 0;
}

void TContentCheck::Verify() {
  if (FHash && (FSize != FFetch.Signed->Size || FHash->Final() != FFetch.Signed->Sha256))
    throw platform::EError(FFetch.FileName + " " + SDoesNotMatchManifest);
}

bool IsUpToDate(const std::string& ALocalPath, platform::TDateTime AAge) {
  const platform::TDateTime age = platform::GetFileAge(ALocalPath);
  return age == platform::StampedLocalAge(AAge) &&
         (age != platform::MissingAge || platform::FileExists(ALocalPath));
}
