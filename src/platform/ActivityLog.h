#pragma once
#include <string>
#include <string_view>

namespace platform {

// The log IT reads afterwards: one file a user, bounded in size (1 MiB, three older files kept
// beside it), each line with its local time and level. Failures also go to the system's own log
// (the Windows event log; syslog here). Until opened, lines go nowhere but the debug channel.
// Lines are written on the log's own thread: logging never waits on a disk.

// Where this user's log lives: the local application data folder on Windows
// (%LOCALAPPDATA%\Norvane\norvane.log), the XDG state folder here
// ($XDG_STATE_HOME/norvane/norvane.log, by default ~/.local/state/norvane/norvane.log).
std::string DefaultActivityLogPath();

// Opens the log at `path`, its folder made when missing; raises when it cannot be written.
void OpenActivityLog(const std::string& path);
// The open log's path; empty when none is.
std::string ActivityLogPath();
// Closes it: every line logged before is written, the log's thread joined. The program's way
// out (EndBackgroundWork) closes it last.
void CloseActivityLog();

void LogInfo(std::string_view text);
void LogWarning(std::string_view text);
// Also sent to the system's log.
void LogFailure(std::string_view text);

} // namespace platform
