// A program for the tests to start, on either system: writes "ARGUMENTS VARIABLE FOLDER" to the
// file NORVANE_PROBE_MARKER names, runs for NORVANE_PROBE_MS milliseconds and exits with the
// status NORVANE_PROBE_EXIT gives.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

int main(int argc, char*[]) {
  const char* marker = std::getenv("NORVANE_PROBE_MARKER");
  if (marker && *marker) {
    // Written aside and renamed: whoever waits for the marker reads it whole once it is there.
    const std::filesystem::path whole(marker);
    auto part = whole;
    part += ".part";
    const char* variable = std::getenv("NORVANE_PROCESS_TEST");
    std::ofstream(part, std::ios::binary) << argc - 1 << ' ' << (variable ? variable : "-") << ' '
                                          << std::filesystem::current_path().string() << '\n';
    std::error_code failed; // a runtime whose rename will not replace: the old marker goes first
    std::filesystem::rename(part, whole, failed);
    if (failed) {
      std::filesystem::remove(whole, failed);
      std::filesystem::rename(part, whole, failed);
    }
  }
  if (const char* ms = std::getenv("NORVANE_PROBE_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
  const char* status = std::getenv("NORVANE_PROBE_EXIT");
  return status ? std::atoi(status) : 0;
}
