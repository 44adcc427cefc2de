/*
 * Starts child processes through CreateProcessW, quoting each UTF-8 argument so the C runtime
 * splits the line back unchanged. Every caller wraps the returned thread and process handles in
 * TKernelHandle at once, so they close when it returns. RunAndWait waits on the process handle
 * before that.
 */
#include "Process.h"

#include "OwnedHandle.h"
#include "WideText.h"

namespace platform {

namespace {
// One argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& argument) {
  // An argument with no space, tab or quote passes bare; an empty one becomes "" so it still
  // counts.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
    return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are doubled only before a quote, plus one to escape it: a\"b becomes "a\\\"b".
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L'"';
}

std::wstring CommandLine(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const std::string& argument : argv)
    line += (line.empty() ? L"" : L" ") + Quoted(Widen(argument));
  return line;
}

// The process, started; its handles are the caller's to close.
bool Start(const wchar_t* application, std::wstring commandLine, const TStartupInfo& startupInfo,
           PROCESS_INFORMATION& process) {
  STARTUPINFOW info{};
  info.cb = sizeof info;
  info.dwFlags = startupInfo.Flags;
  info.wShowWindow = startupInfo.ShowWindow;
  return CreateProcessW(application, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &info, &process) != 0;
}
} // namespace

bool StartProgram(const std::string& path, const TStartupInfo& startupInfo,
                  TProcessInformation& processInformation) {
  PROCESS_INFORMATION process{};
  const std::wstring application = WidePath(path);
  // The command line holds only the quoted program path, so the program gets no arguments.
  if (!Start(application.c_str(), Quoted(application), startupInfo, process)) {
    processInformation.ProcessId = 0;
    return false;
  }
  const TKernelHandle thread(process.hThread), started(process.hProcess);
  processInformation.ProcessId = process.dwProcessId;
  return true;
}

TProcessId StartDetached(const std::vector<std::string>& argv, bool) {
  PROCESS_INFORMATION process{};
  if (argv.empty() || !Start(nullptr, CommandLine(argv), TStartupInfo::NormalWindow(), process))
    return 0;
  const TKernelHandle thread(process.hThread), started(process.hProcess);
  return process.dwProcessId;
}

std::optional<int> RunAndWait(const std::vector<std::string>& argv,
                              std::chrono::milliseconds patience) {
  PROCESS_INFORMATION process{};
  // 127 stands for a failed start; nullopt below means the wait ran out or the exit code could not
  // be read.
  if (argv.empty() || !Start(nullptr, CommandLine(argv), TStartupInfo::NormalWindow(), process))
    return 127;
  const TKernelHandle thread(process.hThread), started(process.hProcess);
  DWORD code = 0;
  if (WaitForSingleObject(started.Get(), DWORD(patience.count())) == WAIT_OBJECT_0 &&
      GetExitCodeProcess(started.Get(), &code))
    return int(code);
  return std::nullopt;
}

} // namespace platform
