/*
 * Gives the activity log its Windows homes: a folder under the per-user local application data, a
 * thread-safe rotating file sink opened through a wide path, and error events written to the
 * system event log.
 */
#include "SystemActivityLog.h"
#include "WideText.h"

#include <knownfolders.h>
#include <shlobj.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <windows.h>

namespace platform {

std::string DefaultActivityLogFolder() {
  PWSTR folder = nullptr;
  std::string path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder)))
    path = Narrow(folder) + "\\Norvane";
  // Freed on success and failure alike; the call leaves it null when it set nothing.
  CoTaskMemFree(folder);
  // A failed lookup leaves the path empty, so a fixed folder on drive C is used instead.
  return path.empty() ? std::string("C:\\Norvane") : path;
}

std::shared_ptr<spdlog::sinks::sink> OpenRotatingSink(const std::string& path, std::size_t bytes,
                                                      std::size_t files) {
  return std::make_shared<spdlog::sinks::rotating_file_sink_mt>(Widen(path), bytes, files);
}

// Under the source "Norvane"; without its registration the event viewer still shows the text.
void ReportToSystemLog(std::string_view text) {
  // Registered and released on each call, so no handle lives between reports; failing to register
  // drops the text silently.
  HANDLE source = RegisterEventSourceW(nullptr, L"Norvane");
  if (!source)
    return;
  const std::wstring wide = Widen(text);
  LPCWSTR strings[] = {wide.c_str()};
  ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, 1000, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

} // namespace platform
