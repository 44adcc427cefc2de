#include "HttpGet.h"

#include "BackgroundThreads.h"
#include "DateTime.h"
#include "Host.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {
// Never destroyed: a request given up on (HttpGetWithin) may still be starting on its thread
// while the program exits.
struct TAgent {
  std::mutex Lock;
  std::string Program = "Norvane-Launcher";
  std::optional<std::uint64_t> Serial;
  std::string Host;
};
TAgent& Agent() {
  static TAgent* const agent = [] {
    auto* made = new TAgent;
    // A host name is letters, digits, '-' and '.'; anything else would only garble the log.
    for (const char c : platform::HostName())
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '.' || c == '_')
        made->Host += c;
    if (made->Host.empty())
      made->Host = "-";
    return made;
  }();
  return *agent;
}
} // namespace

void SetHttpProgram(std::string_view name) {
  TAgent& agent = Agent();
  std::lock_guard guard(agent.Lock);
  agent.Program = name;
}

void SetHttpAcceptedSerial(std::optional<std::uint64_t> serial) {
  TAgent& agent = Agent();
  std::lock_guard guard(agent.Lock);
  agent.Serial = serial;
}

std::string HttpUserAgent() {
  TAgent& agent = Agent();
  std::lock_guard guard(agent.Lock);
  return agent.Program + "/" NORVANE_VERSION " (host=" + agent.Host +
         "; serial=" + (agent.Serial ? std::to_string(*agent.Serial) : std::string("-")) + ")";
}

THttpResponse HttpGetWithin(const std::string& url, const std::vector<std::string>& headers,
                            const TBodySink& sink, const THttpTimeouts& timeouts,
                            const THttpOptions& options) {
  if (timeouts.Whole.count() <= 0)
    return HttpGet(url, headers, sink, timeouts, options);
  // Shared with the request's thread, which may outlive this call.
  struct TState {
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false, GivenUp = false;
    THttpResponse Response;
    std::exception_ptr Error;
    TBodySink Sink;
  };
  auto state = std::make_shared<TState>();
  state->Sink = sink;
  std::thread worker([state, url, headers, timeouts, options] {
    THttpResponse response;
    std::exception_ptr error;
    try {
      response = HttpGet(
          url, headers,
          [state](std::string_view chunk, const THttpResponse& answer) {
            std::lock_guard guard(state->Lock);
            return !state->GivenUp && state->Sink(chunk, answer);
          },
          timeouts, options);
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard guard(state->Lock);
    state->Response = std::move(response);
    state->Error = std::move(error); // this thread keeps no hold on the error
    state->Done = true;
    state->Sink = nullptr; // what it holds belongs to a caller that may be gone
    state->Ended.notify_all();
  });
  std::unique_lock guard(state->Lock);
  if (!state->Ended.wait_for(guard, timeouts.Whole, [&] { return state->Done; })) {
    state->GivenUp = true;
    state->Sink = nullptr;
    guard.unlock();
    // The transport ends the abandoned request in its own time; the program's background
    // threads own it until then.
    auto abandoned = std::make_shared<std::thread>(std::move(worker));
    try {
      platform::StartBackgroundThread([abandoned] { abandoned->join(); });
    } catch (...) {
      abandoned->detach(); // out of threads: it ends with the process
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeouts.Whole).count();
    throw EHttpTransportError("no complete answer within " + std::to_string(seconds) + " seconds");
  }
  // It has answered: only its return is left, and this call joins it, so that nothing of a
  // request's thread (the TLS library's per-thread state) outlives the call.
  guard.unlock();
  worker.join();
  if (auto error = std::exchange(state->Error, nullptr))
    std::rethrow_exception(error);
  return std::move(state->Response);
}

std::string WithScheme(std::string_view url) {
  const auto first = url.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return {};
  url = url.substr(first, url.find_last_not_of(" \t\r\n") - first + 1);
  if (url.find("://") == std::string_view::npos)
    return "http://" + std::string(url);
  return std::string(url);
}

std::optional<std::int64_t> ParseHttpDate(std::string_view text) {
  static constexpr std::string_view Months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // "Www, DD Mon YYYY HH:MM:SS GMT"
  if (text.size() != 29 || text.substr(3, 2) != ", " || text.substr(25) != " GMT")
    return std::nullopt;
  const auto month = Months.find(text.substr(8, 3));
  const auto day = platform::DigitsAt(text, 5, 2), year = platform::DigitsAt(text, 12, 4),
             hour = platform::DigitsAt(text, 17, 2), minute = platform::DigitsAt(text, 20, 2),
             second = platform::DigitsAt(text, 23, 2);
  if (month == std::string_view::npos || month % 3 != 0 || !day || !year || !hour || !minute ||
      !second || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' || text[19] != ':' ||
      text[22] != ':')
    return std::nullopt;
  return platform::UnixSecondsOf({*year, int(month / 3) + 1, *day, *hour, *minute, *second, 0});
}

bool ChangedDuringTransfer(const THttpResponse& response) {
  const auto resolved = ParseHttpDate(response.ServerLastWrite);
  const auto sent = ParseHttpDate(response.LastModified);
  return resolved && sent && *resolved != *sent;
}
