#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using TDeadline = std::chrono::steady_clock::time_point;

// A stream between two processes of this machine: a Unix socket here, a named pipe on Windows.
// Closed when it goes.
class TLocalChannel {
public:
  struct TState;
  explicit TLocalChannel(std::unique_ptr<TState> state);
  TLocalChannel(TLocalChannel&&) noexcept;
  TLocalChannel& operator=(TLocalChannel&&) noexcept;
  ~TLocalChannel();

  // The next line without its end; nothing once the peer has closed. Raises when no whole line
  // came by `deadline` or it grew past `maxBytes`.
  std::optional<std::string> ReadLine(std::size_t maxBytes, TDeadline deadline);
  // Raises when the peer has gone or has not taken the bytes by `deadline`.
  void Write(std::string_view text, TDeadline deadline);
  // Who is at the other end, as the system vouches for it: the account and the process, for
  // logs ("clerk (uid 1001, pid 4242)"); and the account alone, for counting its connections.
  const std::string& PeerDescription() const;
  const std::string& PeerAccount() const;

private:
  // Appends what came to `into`; false once the peer has closed. Raises at `deadline`.
  bool Receive(std::string& into, TDeadline deadline);

  std::unique_ptr<TState> FState;
  std::string FBuffer; // received, not yet read as lines
};

// The update service's endpoint (/run/norvane/update.sock; \\.\pipe\norvane-update on Windows);
// NORVANE_UPDATE_ENDPOINT names another, for tests.
std::string UpdateServiceEndpoint();

// Connects to `endpoint`; nothing when nobody listens there (no such endpoint, refused, or no
// free instance within `patience`).
std::optional<TLocalChannel> ConnectLocal(const std::string& endpoint,
                                          std::chrono::milliseconds patience);

// Where a service takes its connections: the endpoint the service manager opened and passed on
// (systemd's socket activation) or, without one, an endpoint of its own that every account may
// connect to. Windows's pipe admits only this machine's accounts, never the network.
class TLocalListener {
public:
  struct TState;
  explicit TLocalListener(const std::string& endpoint);
  ~TLocalListener();
  TLocalListener(const TLocalListener&) = delete;
  TLocalListener& operator=(const TLocalListener&) = delete;

  // The next connection; nothing once Stop was called.
  std::optional<TLocalChannel> Accept();
  // From any thread: Accept returns nothing from now on.
  void Stop();
  // How the endpoint came: "passed by the service manager" or "opened".
  bool Inherited() const;

private:
  std::unique_ptr<TState> FState;
};

} // namespace platform
