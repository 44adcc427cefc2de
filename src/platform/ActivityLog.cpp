#include "ActivityLog.h"

#include "DebugOutput.h"
#include "Errors.h"
#include "Paths.h"
#include "SystemActivityLog.h"

#include <mutex>
#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

namespace platform {

namespace {
constexpr std::size_t LogBytes = 1u << 20;
constexpr std::size_t LogFiles = 3;

struct TOpenLog {
  std::mutex Lock;
  std::shared_ptr<spdlog::logger> Logger;
  std::string Path;
};

TOpenLog& Log() {
  static TOpenLog log;
  return log;
}

void Write(spdlog::level::level_enum level, std::string_view text) {
  WriteDebugString(text);
  std::shared_ptr<spdlog::logger> logger;
  {
    std::lock_guard guard(Log().Lock);
    logger = Log().Logger;
  }
  if (!logger)
    return;
  try {
    logger->log(level, "{}", text);
    logger->flush(); // read by IT after a crash too
  } catch (const std::exception& e) {
    WriteDebugString(std::string("the activity log could not be written: ") + e.what());
  }
}
} // namespace

std::string DefaultActivityLogPath() {
  return ToNativePath(JoinPath(DefaultActivityLogFolder(), "norvane.log", false));
}

void OpenActivityLog(const std::string& path) {
  ForceDirectories(ExtractFilePath(path));
  std::shared_ptr<spdlog::sinks::sink> sink;
  try {
    sink = OpenRotatingSink(path, LogBytes, LogFiles);
  } catch (const std::exception& e) {
    throw EError(path + ": " + e.what());
  }
  auto logger = std::make_shared<spdlog::logger>("norvane", std::move(sink));
  logger->set_pattern("%Y-%m-%d %H:%M:%S.%e %z %-7l [%P] %v");
  logger->set_level(spdlog::level::info);
  std::lock_guard guard(Log().Lock);
  Log().Logger = std::move(logger);
  Log().Path = path;
}

std::string ActivityLogPath() {
  std::lock_guard guard(Log().Lock);
  return Log().Path;
}

void CloseActivityLog() {
  std::lock_guard guard(Log().Lock);
  if (Log().Logger)
    Log().Logger->flush();
  Log().Logger.reset();
  Log().Path.clear();
}

void LogInfo(std::string_view text) {
  Write(spdlog::level::info, text);
}

void LogWarning(std::string_view text) {
  Write(spdlog::level::warn, text);
}

void LogFailure(std::string_view text) {
  Write(spdlog::level::err, text);
  ReportToSystemLog(text);
}

} // namespace platform
