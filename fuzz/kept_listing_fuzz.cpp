// Bytes as the listing a workstation kept beside its installation (a file anyone there may
// have altered), and as a tag and text to keep: what is read back whole is exactly what was
// kept, for its own URL only, and what is read is then parsed as a listing. Crashes, hangs,
// sanitizer reports and a wrong listing are bugs.
#include "Errors.h"
#include "KeptListing.h"
#include "Norvane.JSon.DTO.FileList.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
const std::string Url = "http://servidor:8780/list?path=%5C&mask=*.*&recursive=true";

void ReadAsListing(std::string_view text) {
  try {
    TFileInfoDTOArray files;
    TFilesInfoDTOHelper::FromJSON(files, text);
  } catch (const platform::EError&) {
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = "/tmp/norvane-kept-fuzz-" + std::to_string(getpid()) + "/";
  static const bool made = (std::system(("mkdir -p " + folder).c_str()), true);
  (void)made;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // As found on the disk.
  const std::string path = folder + "kept";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), std::streamsize(bytes.size()));
  if (const auto kept = ReadKeptListing(path, Url); kept && IsWhole(*kept, Url))
    ReadAsListing(kept->Text);
  // As kept by the workstation: a tag (its length in the first byte) and a text.
  const std::size_t tagLength = size ? std::min<std::size_t>(data[0], size - 1) : 0;
  const std::string tag(bytes.substr(size ? 1 : 0, tagLength));
  const std::string_view text = bytes.substr(size ? 1 + tagLength : 0);
  const std::string written = folder + "written";
  std::remove(written.c_str()); // a tag that is not kept leaves nothing to read
  try {
    KeepListing(written, Url, tag, text);
  } catch (const platform::EError&) {
    return 0;
  }
  if (const auto other = ReadKeptListing(written, Url + "x"); other && IsWhole(*other, Url + "x"))
    std::abort(); // kept for another URL
  if (const auto kept = ReadKeptListing(written, Url); kept && IsWhole(*kept, Url))
    if (kept->Text != text || kept->ETag != tag)
      std::abort();
  return 0;
}
