#include "ProbeProgram.h"

#include "Environment.h"
#include "Installation.h"
#include "Paths.h"

namespace testing_support {

// Beside the test folders: build/tests/process_probe, the tests in build/tests/SUITE/.
std::filesystem::path ProbeProgram() {
  const std::filesystem::path self(platform::CurrentExecutablePath());
  return self.parent_path().parent_path() / ("process_probe" NORVANE_EXE_SUFFIX);
}

std::filesystem::path PlaceProbe(const std::filesystem::path& central,
                                 const std::filesystem::path& local, const std::string& name) {
  std::filesystem::copy_file(ProbeProgram(), central / name);
  platform::SetFileAge(Utf8(central / name), Age(2));
  const auto marker = local / (name + ".ran");
  SetVariable("NORVANE_PROBE_MARKER", marker.string());
  return marker;
}

} // namespace testing_support
