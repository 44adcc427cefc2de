/*
 * Runs the process as a single Windows service. RunService stores the serve and stop callbacks in
 * the file-wide Hosted record and blocks in the dispatcher, which calls ServiceMain. ServiceMain
 * registers Control, reports running, runs serve and reports stopped with its result. A stop or
 * shutdown control reports stop pending and calls stop, which must make serve return.
 */
#include "ServiceHost.h"

#include "WideText.h"

#include <windows.h>

namespace platform {

namespace {

// The service control manager calls back without a context of ours: one service per process.
struct THosted {
  std::wstring Name;
  const std::function<int()>* Serve = nullptr;
  const std::function<void()>* Stop = nullptr;
  SERVICE_STATUS_HANDLE Status = nullptr;
  int Result = 0;
};
THosted Hosted;

void Report(DWORD state, DWORD exitCode = NO_ERROR) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  // A nonzero result goes out as a service-specific code: 3 gives ERROR_SERVICE_SPECIFIC_ERROR
  // with 3.
  status.dwWin32ExitCode = exitCode == NO_ERROR ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  status.dwServiceSpecificExitCode = exitCode;
  status.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : 10000;
  SetServiceStatus(Hosted.Status, &status);
}

DWORD WINAPI Control(DWORD control, DWORD, LPVOID, LPVOID) {
  if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_SHUTDOWN)
    return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
  Report(SERVICE_STOP_PENDING);
  (*Hosted.Stop)();
  return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  Hosted.Status = RegisterServiceCtrlHandlerExW(Hosted.Name.c_str(), Control, nullptr);
  if (!Hosted.Status)
    return;
  Report(SERVICE_RUNNING);
  Hosted.Result = (*Hosted.Serve)();
  Report(SERVICE_STOPPED, DWORD(Hosted.Result));
}

} // namespace

int RunService(const std::string& name, const std::function<int()>& serve,
               const std::function<void()>& stop) {
  Hosted.Name = Widen(name);
  Hosted.Serve = &serve;
  Hosted.Stop = &stop;
  SERVICE_TABLE_ENTRYW table[] = {{Hosted.Name.data(), ServiceMain}, {nullptr, nullptr}};
  // The dispatcher returns once the service has stopped. It fails, giving 1, when the service
  // control manager did not start the process.
  return StartServiceCtrlDispatcherW(table) ? Hosted.Result : 1;
}

} // namespace platform
