#pragma once
#include <string>
#include <string_view>

namespace platform {

// The debug output channel (OutputDebugStringW on Windows): standard error here, one line.
void WriteDebugString(std::string_view text);

// On by default; a tool that shares its terminal with a person turns it off unless asked.
void EnableDebugOutput(bool enabled);

// From now on the channel's standard-error side goes to the end of the file at `path` instead (a
// service has no terminal); a file past 8 MiB is first renamed to PATH.old. Raises when it
// cannot be opened.
void AppendDebugOutputTo(const std::string& path);

} // namespace platform
