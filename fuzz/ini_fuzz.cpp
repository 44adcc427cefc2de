// Feeds arbitrary bytes, as a Norvane.ini, to the settings reader: any encoding, any lines.
// Reading may find nothing; crashes, hangs, sanitizer reports and over-long values are bugs.
#include "IniProfile.h"
#include "TextCase.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
// UTF-16 units, as Windows counts a value's characters.
std::size_t Utf16Units(const std::string& utf8) {
  std::size_t units = 0;
  for (const unsigned char c : utf8)
    units += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
  return units;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/norvane-ini-fuzz-" + std::to_string(getpid()) + ".ini";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  const auto ini = platform::TIniProfile::Load(path);
  for (const char* section : {"Servidor", "servidor", "S", ""})
    for (const char* key : {"Local Exe", "url", "k", "K", ""}) {
      const std::string value = ini.ReadString(section, key, "default");
      if (platform::ValidUtf8Length(value) != value.size() ||
          Utf16Units(value) > platform::TIniProfile::MaxValueChars)
        std::abort();
    }
  return 0;
}
