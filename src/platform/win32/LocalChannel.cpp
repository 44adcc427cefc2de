/*
 * Local named-pipe channel between clients and a service. Both ends use overlapped I/O on one
 * manual-reset event per channel, so Transfer can abandon a read or write at a deadline. The
 * listener creates pipe instances under a fixed security descriptor and waits in Accept for a
 * client or for Stop. It hands the connected instance to a TLocalChannel and creates the next
 * instance at once. It records the client's pid and account by briefly impersonating the client.
 * ConnectLocal opens the pipe and retries while every instance is busy, until its patience runs
 * out.
 */
#include "LocalChannel.h"

#include "Errors.h"
#include "OwnedHandle.h"
#include "WideText.h"

#include <sddl.h>

namespace platform {

namespace {

constexpr DWORD PipeBuffer = 64 * 1024;

// Milliseconds left, clamped to the range 0 to 0x7fffffff; a passed deadline gives 0, so the wait
// only polls, and the clamp keeps it below INFINITE.
DWORD Remaining(TDeadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : DWORD(std::min<long long>(left.count(), 0x7fffffff));
}

// One overlapped read or write on `pipe`, given up at `deadline`: the bytes moved, or nothing.
std::optional<DWORD> Transfer(HANDLE pipe, HANDLE event, bool write, void* data, DWORD size,
                              TDeadline deadline) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  // The event is manual-reset and reused by every transfer, so a leftover signal must be cleared
  // first.
  ResetEvent(event);
  DWORD moved = 0;
  const BOOL done = write ? WriteFile(pipe, data, size, &moved, &overlapped)
                          : ReadFile(pipe, data, size, &moved, &overlapped);
  if (!done && GetLastError() != ERROR_IO_PENDING) {
    const DWORD error = GetLastError();
    // A peer that is gone reads as 0 bytes moved, the same as end of stream.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA)
      return DWORD(0);
    RaiseLastOSError(int(error));
  }
  if (!done && WaitForSingleObject(event, Remaining(deadline)) != WAIT_OBJECT_0) {
    // On timeout the I/O is cancelled and then waited out, because the OVERLAPPED and the buffer
    // must not be used by the system after this returns.
    CancelIoEx(pipe, &overlapped);
    GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
    return std::nullopt;
  }
  if (!GetOverlappedResult(pipe, &overlapped, &moved, TRUE)) {
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED)
      return DWORD(0);
    // ERROR_MORE_DATA still counts as success, with the bytes that were moved.
    if (error != ERROR_MORE_DATA)
      RaiseLastOSError(int(error));
  }
  return moved;
}

// Gives "domain\name", or the SID text if the name lookup fails, or "unknown account" if the token
// holds more than the 512-byte buffer or cannot be queried; sidText is set only when the SID
// converts.
std::string AccountOf(HANDLE token, std::string& sidText) {
  char buffer[512];
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size))
    return "unknown account";
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
  LPWSTR text = nullptr;
  if (ConvertSidToStringSidW(sid, &text)) {
    sidText = Narrow(text);
    LocalFree(text);
  }
  wchar_t name[256], domain[256];
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
    return sidText;
  return Narrow(domain) + "\\" + Narrow(name);
}

} // namespace

struct TLocalChannel::TState {
  TKernelHandle Pipe;
  // Manual-reset and unsignalled; it serves every transfer on this channel.
  TKernelHandle Event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::string Description, Account;
};

TLocalChannel::TLocalChannel(std::unique_ptr<TState> state) : FState(std::move(state)) {}
TLocalChannel::TLocalChannel(TLocalChannel&&) noexcept = default;
TLocalChannel& TLocalChannel::operator=(TLocalChannel&&) noexcept = default;
TLocalChannel::~TLocalChannel() = default;

// Appends at most 4096 bytes per call and returns false once the peer has closed; a timeout throws
// instead, so the caller loops until it has a whole line.
bool TLocalChannel::Receive(std::string& into, TDeadline deadline) {
  char chunk[4096];
  const auto got =
      Transfer(FState->Pipe.Get(), FState->Event.Get(), false, chunk, sizeof chunk, deadline);
  if (!got)
    throw EError("no whole line in time");
  into.append(chunk, *got);
  return *got > 0;
}

void TLocalChannel::Write(std::string_view text, TDeadline deadline) {
  while (!text.empty()) {
    const auto sent =
        Transfer(FState->Pipe.Get(), FState->Event.Get(), true, const_cast<char*>(text.data()),
                 DWORD(std::min<std::size_t>(text.size(), PipeBuffer)), deadline);
    if (!sent)
      throw EError("the peer took nothing in time");
    if (*sent == 0)
      throw EError(SystemErrorMessage(ERROR_BROKEN_PIPE));
    text.remove_prefix(*sent);
  }
}

const std::string& TLocalChannel::PeerDescription() const {
  return FState->Description;
}

const std::string& TLocalChannel::PeerAccount() const {
  return FState->Account;
}

std::string UpdateServiceEndpoint() {
  wchar_t named[512];
  const DWORD length = GetEnvironmentVariableW(L"NORVANE_UPDATE_ENDPOINT", named, 512);
  // The environment variable wins only when set and shorter than 512 characters; a longer value
  // reports 512 or more and falls back to the default pipe.
  return length > 0 && length < 512 ? Narrow(named) : "\\\\.\\pipe\\norvane-update";
}

std::optional<TLocalChannel> ConnectLocal(const std::string& endpoint,
                                          std::chrono::milliseconds patience) {
  const std::wstring name = Widen(endpoint);
  // One deadline covers every retry below.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // Identification only: the service may learn who asks, never act as that account.
    TKernelHandle pipe(CreateFileW(
        name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (pipe) {
      auto state = std::make_unique<TLocalChannel::TState>();
      state->Pipe = std::move(pipe);
      ULONG server = 0;
      // The server's pid, which stays 0 if the query fails; the account is fixed as "service" on
      // this side.
      GetNamedPipeServerProcessId(state->Pipe.Get(), &server);
      state->Account = "service";
      state->Description = "the service (pid " + std::to_string(server) + ")";
      return TLocalChannel(std::move(state));
    }
    // ERROR_PIPE_BUSY means every instance is taken, so the loop waits for a free one up to the
    // time left and tries again.
    if (GetLastError() != ERROR_PIPE_BUSY)
      return std::nullopt; // nobody serves there
    const DWORD wait = Remaining(deadline);
    if (wait == 0 || !WaitNamedPipeW(name.c_str(), wait))
      return std::nullopt;
  }
}

struct TLocalListener::TState {
  std::wstring Name;
  // Built in the constructor and released by LocalFree in ~TState.
  PSECURITY_DESCRIPTOR Security = nullptr;
  TKernelHandle Next; // the instance the next client meets
  TKernelHandle Connected{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  TKernelHandle Stopped{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  // Only the first Create asks for the first-instance flag.
  bool First = true;

  ~TState() { LocalFree(Security); }

  // The first instance must be this service's own: a pipe of that name already there (another
  // account's, waiting for clerks) makes the service fail instead of sharing it.
  void Create() {
    // The descriptor is shared by every instance, and the handles are not inheritable.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, Security, FALSE};
    Next.Reset(CreateNamedPipeW(
        Name.c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (First ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, PipeBuffer, PipeBuffer, 0, &attributes));
    if (!Next)
      throw EOSError(int(GetLastError()),
                     Narrow(Name) + ": " + SystemErrorMessage(int(GetLastError())));
    First = false;
  }
};

TLocalListener::TLocalListener(const std::string& endpoint) : FState(std::make_unique<TState>()) {
  FState->Name = Widen(endpoint);
  // The system and administrators hold it whole; every signed-in account may read and write
  // but not open instances of its own; the network is turned away.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;OW)(A;;0x0012008b;;;AU)(D;;GA;;;NU)",
          SDDL_REVISION_1, &FState->Security, nullptr))
    RaiseLastOSError(int(GetLastError()));
  FState->Create();
}

TLocalListener::~TLocalListener() = default;

std::optional<TLocalChannel> TLocalListener::Accept() {
  for (;;) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = FState->Connected.Get();
    ResetEvent(overlapped.hEvent);
    HANDLE pipe = FState->Next.Get();
    bool connected = ConnectNamedPipe(pipe, &overlapped) != 0;
    if (!connected) {
      const DWORD error = GetLastError();
      // A client that connected between Create and this call leaves the event unsignalled, so the
      // connection is taken as made at once.
      if (error == ERROR_PIPE_CONNECTED) {
        connected = true;
      } else if (error == ERROR_IO_PENDING) {
        const HANDLE events[2] = {FState->Connected.Get(), FState->Stopped.Get()};
        const DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        // Stop woke the wait, so the pending connect is cancelled and waited out before returning.
        if (which != WAIT_OBJECT_0) {
          CancelIoEx(pipe, &overlapped);
          DWORD ignored = 0;
          GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
          return std::nullopt;
        }
        DWORD ignored = 0;
        connected = GetOverlappedResult(pipe, &overlapped, &ignored, FALSE) != 0;
      }
    }
    // Checked after a connection too, so a stopped listener hands out nothing; the instance stays
    // in Next.
    if (WaitForSingleObject(FState->Stopped.Get(), 0) == WAIT_OBJECT_0)
      return std::nullopt;
    if (!connected) {
      // The same instance is disconnected and offered again.
      DisconnectNamedPipe(pipe); // a client that left before it was met
      continue;
    }
    auto state = std::make_unique<TLocalChannel::TState>();
    // The instance is moved out before Create, so Next always holds the one the next client meets;
    // if Create throws, the accepted pipe closes with state.
    state->Pipe = std::move(FState->Next);
    FState->Create();
    ULONG process = 0;
    GetNamedPipeClientProcessId(state->Pipe.Get(), &process);
    std::string account = "unknown account", sid = "unknown";
    // The client's token can be read only while impersonating it; RevertToSelf restores this
    // thread's own identity before anything else runs.
    if (ImpersonateNamedPipeClient(state->Pipe.Get())) {
      HANDLE token = nullptr;
      if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        account = AccountOf(token, sid);
        CloseHandle(token);
      }
      RevertToSelf();
    }
    // The SID text is the account key here, and the readable name goes into Description only.
    state->Account = sid;
    state->Description = account + " (pid " + std::to_string(process) + ")";
    return TLocalChannel(std::move(state));
  }
}

void TLocalListener::Stop() {
  // The event is manual-reset and stays signalled, so every later Accept also returns nullopt.
  SetEvent(FState->Stopped.Get());
}

bool TLocalListener::Inherited() const {
  return false;
}

} // namespace platform
