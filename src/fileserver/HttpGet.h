#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One HTTP GET with the system's HTTP client (libcurl on Linux, WinHTTP on Windows):
// redirections followed, the system's certificate store and host name checks for TLS, the
// system's proxy settings, 30-second time-outs.
struct THttpTimeouts {
  std::chrono::milliseconds Connect{30'000};
  // A transfer that moves fewer than MinBytesPerSecond for this long ends: a server that
  // trickles must not hold a fetch for ever. Also WinHTTP's send and receive time-outs.
  std::chrono::seconds Stall{30};
  long MinBytesPerSecond = 1024;
  // The whole request, kept by a clock of our own whatever the transport does; zero: no such
  // limit (a download may take long on a slow link, as long as it moves).
  std::chrono::milliseconds Whole{0};
};

// The slow-transfer rule for a transport without one of its own: fed what arrives, it says
// when the bytes of the last `stall` came to less than `minBytesPerSecond` a second.
class TSlowTransferGuard {
public:
  using TClock = std::chrono::steady_clock;
  TSlowTransferGuard(const THttpTimeouts& timeouts, TClock::time_point now)
      : FWindow(timeouts.Stall), FMinBytes(std::uint64_t(timeouts.MinBytesPerSecond) *
                                           std::uint64_t(timeouts.Stall.count())),
        FStart(now) {}
  // True while the transfer may go on.
  bool Received(std::uint64_t bytes, TClock::time_point now) {
    FBytes += bytes;
    if (now - FStart < FWindow)
      return true;
    const bool fastEnough = FBytes >= FMinBytes;
    FStart = now;
    FBytes = 0;
    return fastEnough;
  }

private:
  const std::chrono::seconds FWindow;
  const std::uint64_t FMinBytes;
  TClock::time_point FStart;
  std::uint64_t FBytes = 0;
};

struct THttpResponse {
  long Status = 0;
  std::string StatusLine; // "HTTP/1.1 503 Service Unavailable"
  std::string ContentType;
  std::int64_t ContentLength = -1; // -1 when the answer does not say
  bool Stopped = false;            // the sink stopped the transfer before the body's end
  std::string LastModified;        // as the answer says it, if it does
  std::string ServerLastWrite;     // X-Norvane-Last-Write: the instant of the file it resolved
  std::string ETag;                // the answer's validator, if it gives one
  std::string ServerAge;           // X-Norvane-Age: the resolved file's age in the listing's form
  std::string ContentRange;        // of a partial answer: "bytes 900-999/1000"
};

// The age of the file our server resolved for a download, as its listing writes ages.
constexpr const char* AgeHeader = "X-Norvane-Age";

// The User-Agent of every request: the program and its version, this computer and the serial
// of the signed manifest the installation holds ("Norvane-Launcher/2022.1.0 (host=WS-0042;
// serial=17)"), so the server's log tells IT which workstations are behind.
void SetHttpProgram(std::string_view name);
void SetHttpAcceptedSerial(std::optional<std::uint64_t> serial);
std::string HttpUserAgent();

// The last-write instant of a download's file as our server resolved it: a front server that
// sends the bytes itself names the file it opened in Last-Modified.
constexpr const char* LastWriteHeader = "X-Norvane-Last-Write";

// Seconds since 1970 of an HTTP date (IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT").
std::optional<std::int64_t> ParseHttpDate(std::string_view text);

// True when the answer says that the file it sent is not the file the server resolved (it was
// replaced between the two): both instants are given and differ.
bool ChangedDuringTransfer(const THttpResponse& response);

// Receives the body as it arrives; false stops the transfer (the answer so far is returned).
using TBodySink = std::function<bool(std::string_view chunk, const THttpResponse& response)>;

class EHttpTransportError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Gzip: the answer may come compressed (a listing shrinks tenfold); the sink gets it
// decompressed. Identity for files, whose length the download checks against the header.
enum class TAcceptEncoding { Identity, Gzip };

struct THttpOptions {
  TAcceptEncoding Encoding = TAcceptEncoding::Identity;
  // The connection stays open for the thread's next request (libcurl; WinHTTP keeps its
  // connections for the process): for the downloads of a run, on workers that end with it.
  bool KeepConnection = false;
};

// Raises EHttpTransportError with the transport's own message when no complete answer came,
// unless the sink itself stopped it. Redirections are followed to http and https only.
THttpResponse HttpGet(const std::string& url, const std::vector<std::string>& headers,
                      const TBodySink& sink, const THttpTimeouts& timeouts = {},
                      const THttpOptions& options = {});

// HttpGet on a thread of its own, given up after `timeouts.Whole`: then it raises
// EHttpTransportError and the sink is never called again, while the transport ends the
// abandoned request in its own time. The same as HttpGet when Whole is zero.
THttpResponse HttpGetWithin(const std::string& url, const std::vector<std::string>& headers,
                            const TBodySink& sink, const THttpTimeouts& timeouts,
                            const THttpOptions& options = {});

// The URL as the HTTP layer takes it: blanks trimmed, "http://" in front when it names no scheme.
std::string WithScheme(std::string_view url);
