#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// The system's debugger channel (OutputDebugStringW on Windows; none here).
void SendToDebugger(std::string_view text);

// The file at `path` opened for appending, never through a link left in its place; renamed to
// PATH.old first when past 8 MiB. Raises when it cannot be opened.
std::FILE* OpenDebugLog(const std::string& path);

} // namespace platform
