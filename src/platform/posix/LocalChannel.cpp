/*
 * Carries text between processes on one machine over Unix-domain stream sockets. ConnectLocal
 * opens the client end and TLocalListener the service end. Both hand each connected socket to
 * Channel, which records the peer's identity once. TLocalChannel's Receive and Write then move
 * bytes through nonblocking I/O, with poll bounding every wait by a deadline.
 * TLocalListener::Accept blocks until a connection arrives or until Stop, from another thread,
 * writes to a wake pipe.
 */
#include "LocalChannel.h"

#include "Errors.h"
#include "OwnedFd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform {

// Description and Account are set once by DescribePeer when the channel is made and never change
// after that.
struct TLocalChannel::TState {
  TFd Socket;
  std::string Description, Account;
};

namespace {

// Milliseconds left until `deadline`, for poll; 0 once it has passed.
int Remaining(TDeadline deadline) {
  // The result is rounded down to whole milliseconds and capped at 1 << 30 (about 12 days), so a
  // distant deadline still fits poll's int.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : int(std::min<long long>(left.count(), 1 << 30));
}

// Returns true once poll reports anything for fd, including an error or hang-up, which the
// following recv or send then surfaces. Returns false when the deadline passes. On EINTR it polls
// again with the time that is left.
bool WaitFor(int fd, short events, TDeadline deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, Remaining(deadline));
    if (ready > 0)
      return true;
    if (ready == 0)
      return false;
    if (errno != EINTR)
      RaiseLastOSError(errno);
  }
}

// The path must be non-empty and strictly shorter than sun_path, so the zeroed tail keeps a
// terminating NUL; on Linux that allows at most 107 bytes.
sockaddr_un Address(const std::string& endpoint) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (endpoint.empty() || endpoint.size() >= sizeof address.sun_path)
    throw EError(endpoint + ": " + SPathTooLong);
  std::memcpy(address.sun_path, endpoint.data(), endpoint.size());
  return address;
}

// The kernel's word for who is at the other end.
void DescribePeer(TLocalChannel::TState& state) {
  // SO_PEERCRED gives the peer's uid and pid as the kernel saw them. Account always uses the
  // numeric uid. Description uses the account name when the password database has it. If the 16
  // KiB buffer is too small or the lookup fails, the number stays.
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(state.Socket.Get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    state.Account = state.Description = "unknown peer";
    return;
  }
  std::string name = std::to_string(credentials.uid);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(credentials.uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    name = found->pw_name;
  state.Account = "uid " + std::to_string(credentials.uid);
  state.Description = name + " (uid " + std::to_string(credentials.uid) + ", pid " +
                      std::to_string(credentials.pid) + ")";
}

// Both ConnectLocal and Accept build their channels here, so every channel has its peer strings
// filled.
TLocalChannel Channel(TFd socket) {
  auto state = std::make_unique<TLocalChannel::TState>();
  state->Socket = std::move(socket);
  DescribePeer(*state);
  return TLocalChannel(std::move(state));
}

// Keeps the existing flags and adds O_NONBLOCK. Accept relies on this, because a connection can
// vanish between poll and accept4.
void NonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
    RaiseLastOSError(errno);
}

} // namespace

TLocalChannel::TLocalChannel(std::unique_ptr<TState> state) : FState(std::move(state)) {}
TLocalChannel::TLocalChannel(TLocalChannel&&) noexcept = default;
TLocalChannel& TLocalChannel::operator=(TLocalChannel&&) noexcept = default;
TLocalChannel::~TLocalChannel() = default;

// Appends what a single recv returned, at most 4096 bytes, which need not be a whole line; callers
// loop. Returns false when the peer has closed or reset. A spurious wake-up ends in EAGAIN and
// waits again.
bool TLocalChannel::Receive(std::string& into, TDeadline deadline) {
  for (;;) {
    if (!WaitFor(FState->Socket.Get(), POLLIN, deadline))
      throw EError("no whole line in time");
    char chunk[4096];
    const ssize_t got = recv(FState->Socket.Get(), chunk, sizeof chunk, 0);
    if (got > 0) {
      into.append(chunk, std::size_t(got));
      return true;
    }
    if (got == 0 || errno == ECONNRESET)
      return false;
    if (errno != EINTR && errno != EAGAIN)
      RaiseLastOSError(errno);
  }
}

// One deadline covers the whole text, not each chunk. MSG_NOSIGNAL makes a vanished peer an EPIPE
// error instead of a SIGPIPE. On EAGAIN it waits for room.
void TLocalChannel::Write(std::string_view text, TDeadline deadline) {
  while (!text.empty()) {
    const ssize_t sent = send(FState->Socket.Get(), text.data(), text.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      text.remove_prefix(std::size_t(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR)
      continue;
    if (sent < 0 && errno != EAGAIN)
      RaiseLastOSError(errno);
    if (!WaitFor(FState->Socket.Get(), POLLOUT, deadline))
      throw EError("the peer took nothing in time");
  }
}

// The reference stays valid only while this channel owns its state.
const std::string& TLocalChannel::PeerDescription() const {
  return FState->Description;
}

const std::string& TLocalChannel::PeerAccount() const {
  return FState->Account;
}

std::string UpdateServiceEndpoint() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing changes the environment once threads run
  const char* named = std::getenv("NORVANE_UPDATE_ENDPOINT");
  // Uses the variable when it is set and non-empty; otherwise it uses the built-in path.
  return named && *named ? named : "/run/norvane/update.sock";
}

std::optional<TLocalChannel> ConnectLocal(const std::string& endpoint,
                                          std::chrono::milliseconds patience) {
  // A bad endpoint throws here, before any socket is created.
  const sockaddr_un address = Address(endpoint);
  TFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket)
    RaiseLastOSError(errno);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // A missing or refused endpoint yields nullopt rather than an exception, so callers can treat
  // the service as absent.
  if (connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN)
      return std::nullopt; // no such socket, or nobody behind it
    // A full backlog: the service is busy; wait a little for a place.
    for (;;) {
      if (!WaitFor(socket.Get(), POLLOUT, deadline))
        return std::nullopt;
      // Once writable, SO_ERROR holds the connect result. Zero means the connection went through;
      // anything else means no service.
      int failure = 0;
      socklen_t size = sizeof failure;
      getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &failure, &size);
      if (failure == 0)
        break;
      return std::nullopt;
    }
  }
  return Channel(std::move(socket));
}

struct TLocalListener::TState {
  TFd Socket;
  TFd WakeRead, WakeWrite;
  // Set only when the socket came from the environment, in which case the endpoint path was never
  // bound here.
  bool Inherited = false;
};

TLocalListener::TLocalListener(const std::string& endpoint) : FState(std::make_unique<TState>()) {
  // systemd's socket activation: the first passed descriptor, when it was passed to us. A service
  // opens its endpoint at start, before it starts a thread.
  const char* pid = std::getenv("LISTEN_PID"); // NOLINT(concurrency-mt-unsafe): see above
  const char* fds = std::getenv("LISTEN_FDS"); // NOLINT(concurrency-mt-unsafe): see above
  // LISTEN_PID has to equal our own pid, so variables passed down from a parent and meant for that
  // parent are ignored.
  if (pid && fds && std::atol(pid) == long(getpid()) && std::atoi(fds) >= 1) {
    constexpr int FirstPassed = 3;
    // Descriptor 3 gets close-on-exec, and the variables are removed, so programs started later
    // neither inherit the socket nor believe it is theirs.
    fcntl(FirstPassed, F_SETFD, FD_CLOEXEC);
    FState->Socket = TFd(FirstPassed);
    FState->Inherited = true;
    unsetenv("LISTEN_PID");     // NOLINT(concurrency-mt-unsafe): see above
    unsetenv("LISTEN_FDS");     // NOLINT(concurrency-mt-unsafe): see above
    unsetenv("LISTEN_FDNAMES"); // NOLINT(concurrency-mt-unsafe): see above
  } else {
    const sockaddr_un address = Address(endpoint);
    FState->Socket = TFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!FState->Socket)
      RaiseLastOSError(errno);
    // A socket left by an earlier run; anything else there stays, and bind says so.
    struct stat existing {};
    // lstat does not follow a link, so only an actual socket at the path is removed.
    if (lstat(endpoint.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode))
      unlink(endpoint.c_str());
    // Mode 0666 lets any local account connect. Who connected is then known from the peer
    // credentials.
    if (bind(FState->Socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0 ||
        chmod(endpoint.c_str(), 0666) != 0 || listen(FState->Socket.Get(), SOMAXCONN) != 0)
      throw EOSError(errno, endpoint + ": " + SystemErrorMessage(errno));
  }
  NonBlocking(FState->Socket.Get());
  int wake[2];
  // Nonblocking, so Stop never blocks, even if the pipe is full.
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
    RaiseLastOSError(errno);
  FState->WakeRead = TFd(wake[0]);
  FState->WakeWrite = TFd(wake[1]);
}

TLocalListener::~TLocalListener() = default;

// The wake byte is never read back, so after Stop this and every later call returns nullopt at
// once, even when a connection is waiting.
std::optional<TLocalChannel> TLocalListener::Accept() {
  for (;;) {
    pollfd entries[2] = {{FState->Socket.Get(), POLLIN, 0}, {FState->WakeRead.Get(), POLLIN, 0}};
    if (poll(entries, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      RaiseLastOSError(errno);
    }
    if (entries[1].revents != 0)
      return std::nullopt;
    TFd socket(accept4(FState->Socket.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (socket)
      return Channel(std::move(socket));
    // Running out of descriptors or memory pauses for 100 ms and retries. A connection aborted
    // before it was accepted is skipped.
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
      poll(nullptr, 0, 100); // out of descriptors: the flood passes, the service stays
    else if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
      RaiseLastOSError(errno);
  }
}

void TLocalListener::Stop() {
  const char byte = 1;
  // The result is ignored: if the write fails because the pipe is full, a byte is already waiting.
  [[maybe_unused]] const auto written = write(FState->WakeWrite.Get(), &byte, 1);
}

bool TLocalListener::Inherited() const {
  return FState->Inherited;
}

} // namespace platform
