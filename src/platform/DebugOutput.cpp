#include "DebugOutput.h"

#include "SystemDebugOutput.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace platform {

namespace {
std::atomic<bool> Enabled{true};
std::atomic<std::FILE*> LogFile{nullptr}; // in place of standard error, once set
} // namespace

// The debugger's channel, and standard error for the console tools that show it.
void WriteDebugString(std::string_view text) {
  if (!Enabled.load(std::memory_order_relaxed))
    return;
  SendToDebugger(text);
  const std::string line = std::string(text) + '\n';
  std::FILE* log = LogFile.load();
  // One write: lines of parallel fetches stay whole.
  std::fwrite(line.data(), 1, line.size(), log ? log : stderr);
}

void AppendDebugOutputTo(const std::string& path) {
  std::FILE* log = OpenDebugLog(path);
  std::setvbuf(log, nullptr, _IONBF, 0);
  if (std::FILE* before = LogFile.exchange(log))
    std::fclose(before);
}

void EnableDebugOutput(bool enabled) {
  Enabled.store(enabled, std::memory_order_relaxed);
}

} // namespace platform
