#include "LocalChannel.h"

#include "Errors.h"

namespace platform {

// The named pipe's side comes with the Windows service; until then every installation on
// Windows is brought up to date in process, as before.
struct TLocalChannel::TState {
  std::string Description, Account;
};

TLocalChannel::TLocalChannel(std::unique_ptr<TState> state) : FState(std::move(state)) {}
TLocalChannel::TLocalChannel(TLocalChannel&&) noexcept = default;
TLocalChannel& TLocalChannel::operator=(TLocalChannel&&) noexcept = default;
TLocalChannel::~TLocalChannel() = default;

std::optional<std::string> TLocalChannel::ReadLine(std::size_t, TDeadline) {
  return std::nullopt;
}

void TLocalChannel::Write(std::string_view, TDeadline) {
  throw EError("no update service on this system");
}

const std::string& TLocalChannel::PeerDescription() const {
  return FState->Description;
}

const std::string& TLocalChannel::PeerAccount() const {
  return FState->Account;
}

std::string UpdateServiceEndpoint() {
  return "\\\\.\\pipe\\norvane-update";
}

std::optional<TLocalChannel> ConnectLocal(const std::string&, std::chrono::milliseconds) {
  return std::nullopt;
}

struct TLocalListener::TState {};

TLocalListener::TLocalListener(const std::string&) {
  throw EError("no update service on this system");
}

TLocalListener::~TLocalListener() = default;

std::optional<TLocalChannel> TLocalListener::Accept() {
  return std::nullopt;
}

void TLocalListener::Stop() {}

bool TLocalListener::Inherited() const {
  return false;
}

} // namespace platform
