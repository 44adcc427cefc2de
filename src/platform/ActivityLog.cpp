#include "ActivityLog.h"

#include "DebugOutput.h"
#include "Errors.h"
#include "Paths.h"
#include "SystemActivityLog.h"

#include <mutex>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/base_sink.h>

namespace platform {

namespace {
constexpr std::size_t LogBytes = 1u << 20;
constexpr std::size_t LogFiles = 3;
// Lines waiting for the writer; past this the oldest go, so that a stuck disk never holds the
// thread that logs (the main thread among them).
constexpr std::size_t QueuedLines = 8192;

// Failures reach the system's log from the writer's thread too: the event log may wait on a
// service.
class TSystemLogSink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (msg.level >= spdlog::level::err)
      ReportToSystemLog(std::string_view(msg.payload.data(), msg.payload.size()));
  }
  void flush_() override {}
};

struct TOpenLog {
  std::mutex Lock;
  std::shared_ptr<spdlog::details::thread_pool> Writer; // one thread, joined when the log closes
  std::shared_ptr<spdlog::logger> Logger;
  std::string Path;
};

// Lets the writer finish every line queued and joins it; only then does the logger go, as the
// writer's last messages held it too.
void Finish(std::shared_ptr<spdlog::logger> logger,
            std::shared_ptr<spdlog::details::thread_pool> writer) {
  if (logger)
    logger->flush();
  writer.reset();
  logger.reset();
}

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
  auto writer = std::make_shared<spdlog::details::thread_pool>(QueuedLines, 1);
  std::shared_ptr<spdlog::logger> logger = std::make_shared<spdlog::async_logger>(
      "norvane", spdlog::sinks_init_list{std::move(sink), std::make_shared<TSystemLogSink>()},
      writer, spdlog::async_overflow_policy::overrun_oldest);
  logger->set_pattern("%Y-%m-%d %H:%M:%S.%e %z %-7l [%P] %v");
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::info); // each line on disk soon after: read by IT after a crash
  logger->set_error_handler([](const std::string& message) {
    WriteDebugString("the activity log could not be written: " + message);
  });
  std::unique_lock guard(Log().Lock);
  std::swap(Log().Logger, logger);
  std::swap(Log().Writer, writer);
  Log().Path = path;
  guard.unlock();
  Finish(std::move(logger), std::move(writer)); // the one opened before, if any
}

std::string ActivityLogPath() {
  std::lock_guard guard(Log().Lock);
  return Log().Path;
}

void CloseActivityLog() {
  std::unique_lock guard(Log().Lock);
  auto logger = std::move(Log().Logger);
  auto writer = std::move(Log().Writer);
  Log().Path.clear();
  guard.unlock();
  Finish(std::move(logger), std::move(writer));
}

void LogInfo(std::string_view text) {
  Write(spdlog::level::info, text);
}

void LogWarning(std::string_view text) {
  Write(spdlog::level::warn, text);
}

void LogFailure(std::string_view text) {
  Write(spdlog::level::err, text);
}

} // namespace platform
