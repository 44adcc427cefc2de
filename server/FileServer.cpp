#include "FileServer.h"

#include <utility> // before asio: its awaitable.hpp uses std::exchange without it

#include "ByteRange.h"
#include "Compression.h"
#include "EntityTag.h"
#include "HeaderText.h"
#include "Listing.h"
#include "ListingCache.h"
#include "Log.h"
#include "Metrics.h"
#include "PosixTime.h"
#include "RequestTarget.h"
#include "SafePath.h"
#include "Wildcard.h"

#include <boost/asio.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <csignal>
#include <ctime>
#include <limits>
#include <malloc.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using boost::system::error_code;

namespace {
// A file up to this size leaves with its header in one write; a larger one goes from the file
// to the socket in the kernel (sendfile): a download holds no buffer of ours.
constexpr std::uint64_t SmallFileBytes = 16 * 1024;
constexpr std::size_t SendfileBytes = 1 << 20;
// What a client must take in each WriteStall of a download (some 8.5 KB/s over 30 s).
constexpr std::uint64_t StallBytes = 256 * 1024;
// The last-write instant of the file a download resolved.
constexpr const char* LastWriteHeader = "X-Norvane-Last-Write";
// Its age in the listing's form: the client compares it with the age it was listed with.
constexpr const char* AgeHeader = "X-Norvane-Age";
// How long the first request after a listing expired waits for its next build before the stale
// one stands in.
constexpr auto StaleWait = std::chrono::milliseconds(1'000);
// Refused connections are logged together, at most this often: a flood is one line a while.
constexpr auto RefusalLogEvery = std::chrono::seconds(10);
const auto Await = asio::use_awaitable;

// Clients are counted by address; an IPv6 client by its /64, which one machine may fill with
// addresses of its own.
std::string ClientKey(const asio::ip::address& address) {
  if (!address.is_v6())
    return address.to_string();
  const asio::ip::address_v6 v6 = address.to_v6();
  if (v6.is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_string();
  auto bytes = v6.to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return asio::ip::address_v6(bytes).to_string() + "/64";
}

// A replica's address or network ("10.20.0.0/16", "fd00::/48").
struct TNetwork {
  asio::ip::address Address;
  int Bits = 0;

  static TNetwork Parse(const std::string& text) {
    const auto slash = text.find('/');
    error_code ec;
    TNetwork network;
    network.Address = asio::ip::make_address(text.substr(0, slash), ec);
    const int full = network.Address.is_v4() ? 32 : 128;
    network.Bits = full;
    if (!ec && slash != std::string::npos) {
      const std::string bits = text.substr(slash + 1);
      network.Bits = bits.empty() || bits.size() > 3 ||
                             bits.find_first_not_of("0123456789") != std::string::npos
                         ? -1
                         : std::stoi(bits);
    }
    if (ec || network.Bits < 0 || network.Bits > full)
      throw std::runtime_error("--replica wants an address or a network such as 10.20.0.0/16, "
                               "not " +
                               text);
    return network;
  }

  bool Holds(asio::ip::address address) const {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
      address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    if (address.is_v4() != Address.is_v4())
      return false;
    return address.is_v4() ? SamePrefix(Address.to_v4().to_bytes(), address.to_v4().to_bytes())
                           : SamePrefix(Address.to_v6().to_bytes(), address.to_v6().to_bytes());
  }

  // Every connection is checked when accepted: the bytes are compared where they lie.
  template <class Bytes> bool SamePrefix(const Bytes& mine, const Bytes& theirs) const {
    for (int bit = 0; bit < Bits; ++bit)
      if (((mine[bit / 8] ^ theirs[bit / 8]) >> (7 - bit % 8)) & 1)
        return false;
    return true;
  }
};

// The client a replica names: the last address of X-Forwarded-For, which it appended itself.
std::optional<asio::ip::address> ForwardedFor(std::string_view header) {
  const auto comma = header.rfind(',');
  const std::string_view last =
      TrimmedBlanks(comma == std::string_view::npos ? header : header.substr(comma + 1));
  error_code ec;
  const auto address = asio::ip::make_address(std::string(last), ec);
  if (ec)
    return std::nullopt;
  return address;
}

// A download's validator: its version to the nanosecond and its size.
std::string FileTag(const struct stat& st) {
  char text[64];
  std::snprintf(text, sizeof text, "\"%llx.%lx-%llx\"", (unsigned long long)st.st_mtim.tv_sec,
                (unsigned long)st.st_mtim.tv_nsec, (unsigned long long)st.st_size);
  return text;
}

// As many connections as the process can hold, each with its socket and one open file, beside
// a reserve for listing builds and the log. The soft descriptor limit is raised to the hard one.
int ConnectionCap(int wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
    return wanted;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur == RLIM_INFINITY)
    return wanted;
  const long usable = std::max(16L, (long(limit.rlim_cur) - 256) / 2);
  if (usable >= wanted)
    return wanted;
  server_log::Line("at most " + std::to_string(usable) + " connections: the process may open " +
                   std::to_string(limit.rlim_cur) + " files");
  return int(usable);
}

// An instant as HTTP writes it (IMF-fixdate), to the second.
std::string HttpDate(const struct timespec& instant) {
  std::tm utc{};
  const std::time_t seconds = instant.tv_sec;
  gmtime_r(&seconds, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

TListingCache::TLimits CacheLimits(const TServerOptions& options) {
  TListingCache::TLimits limits;
  limits.Stale = options.ListingStale;
  if (options.MaxPerAddress > 0 && options.MaxBuildsPerAddress > 0)
    limits.BuildsPerClient = std::size_t(options.MaxBuildsPerAddress);
  return limits;
}

bool IsShortOfDescriptors(const error_code& ec) {
  return ec.value() == EMFILE || ec.value() == ENFILE || ec.value() == ENOBUFS ||
         ec.value() == ENOMEM;
}

// What one answer came to, for the access log.
struct TOutcome {
  int Status = 0;
  std::uint64_t Bytes = 0;
  bool Close = false;
};

// Who sent a request: the connection's peer, or the client a trusted replica names.
struct TClient {
  std::string Address; // for the log
  std::string Key;     // for per-client limits
};
} // namespace

class TFileServer::TImpl {
public:
  TImpl(const std::string& root, TServerOptions options)
      : FRootPath(root), FRoot(std::make_shared<const TRootFolder>(root)),
        FOptions(std::move(options)), FCache(FOptions.ListingCacheTtl, CacheLimits(FOptions)),
        FMaxConnections(ConnectionCap(FOptions.MaxConnections)), FReplicas(Networks(FOptions)),
        FIo(std::make_unique<asio::io_context>()), FAcceptor(std::in_place, *FIo) {
    FBusy.Status = 503;
    FBusy.Body = ErrorRecord(503, "Service Unavailable", "The server is busy; try again");
    FBusy.GzipBody = Gzip(FBusy.Body);
  }

  // Builds end first (they are told to stop), then connections: their ends count down what the
  // server still holds.
  ~TImpl() {
    FStopping = true;
    // Builds still queued hold timers of the I/O context: they go before it does.
    FBuilders->stop();
    FBuilders->join();
    FBuilders.reset();
    FAcceptor.reset();
    FIo.reset();
  }

  std::optional<int> Bind(const std::string& host, int port) {
    error_code ec;
    tcp::endpoint endpoint;
    const auto address = asio::ip::make_address(host, ec);
    if (!ec) {
      endpoint = tcp::endpoint(address, std::uint16_t(port));
    } else {
      tcp::resolver resolver(*FIo);
      const auto found = resolver.resolve(host, std::to_string(port), ec);
      if (ec || found.empty())
        return std::nullopt;
      endpoint = *found.begin();
    }
    FAcceptor->open(endpoint.protocol(), ec);
    if (!ec)
      FAcceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
      FAcceptor->bind(endpoint, ec);
    if (!ec)
      FAcceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      FAcceptor->close(ec);
      return std::nullopt;
    }
    return FAcceptor->local_endpoint().port();
  }

  bool Serve(bool stopOnSignals) {
    if (!FAcceptor->is_open())
      return false;
    asio::signal_set signals(*FIo);
    if (stopOnSignals) {
      signals.add(SIGINT);
      signals.add(SIGTERM);
      signals.async_wait([this](const error_code& ec, int) {
        if (!ec)
          Stop();
      });
    }
    asio::co_spawn(*FIo, Listen(), asio::detached);
    // Only now: a build opens descriptors of its own, and short of them the signals' pipe above
    // could not have been made.
    if (FWarm)
      WarmNow();
    const int count = FOptions.Threads > 0 ? FOptions.Threads
                                           : std::max(2, int(std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (int i = 1; i < count; ++i)
      threads.emplace_back([this] { FIo->run(); });
    FIo->run();
    for (auto& thread : threads)
      thread.join();
    return true;
  }

  void ReopenRoot() {
    auto reopened = std::make_shared<const TRootFolder>(FRootPath);
    std::lock_guard guard(FRootLock);
    FRoot = std::move(reopened);
  }

  std::shared_ptr<const TRootFolder> Root() const {
    std::lock_guard guard(FRootLock);
    return FRoot;
  }

  // A release published by pointing the root's link at another tree is served from the next
  // request on (one stat); requests under way finish with the tree they began with.
  void FollowRoot() {
    const auto held = Root();
    struct stat now {
    }, then{};
    if (stat(FRootPath.c_str(), &now) != 0 || fstat(held->Fd(), &then) != 0 ||
        (now.st_dev == then.st_dev && now.st_ino == then.st_ino))
      return;
    try {
      auto next = std::make_shared<const TRootFolder>(FRootPath);
      server_log::Line("the root " + server_log::Escaped(FRootPath) + " now leads to " +
                       server_log::Escaped(next->Path()));
      std::lock_guard guard(FRootLock);
      FRoot = std::move(next);
    } catch (const std::exception& e) {
      server_log::WarnOnce(e.what());
    }
  }

  static std::vector<TNetwork> Networks(const TServerOptions& options) {
    std::vector<TNetwork> networks;
    for (const std::string& replica : options.Replicas)
      networks.push_back(TNetwork::Parse(replica));
    return networks;
  }

  bool IsReplica(const asio::ip::address& address) const {
    return std::any_of(FReplicas.begin(), FReplicas.end(),
                       [&](const TNetwork& network) { return network.Holds(address); });
  }

  void Stop() {
    FStopping = true;
    FIo->stop();
  }

  // On the server's own threads once it serves: start-up never waits for a large tree.
  void Warm() { FWarm = true; }

private:
  void WarmNow() {
    const std::string key = ListingKey("\\", "*", true);
    TListingCache::TShared listing;
    if (FCache.Find(key, listing, [](const TListingCache::TShared&) {}) ==
        TListingCache::TFound::Build)
      StartBuild(key, {}, "\\", "*", true, [](const TListingCache::TShared&) {});
  }

  // Requests that name one listing in different spellings share one key and one build.
  static std::string ListingKey(const std::string& folder, const std::string& mask,
                                bool recursive) {
    return NormalRelative(folder) + '\0' + NormalMask(mask) + '\0' + (recursive ? "1" : "0");
  }

  asio::awaitable<TListingCache::TShared> Listing(std::string folder, std::string mask,
                                                  bool recursive, std::string client) {
    const std::string key = ListingKey(folder, mask, recursive);
    struct TWait {
      asio::steady_timer Timer;
      TListingCache::TShared Listing;
    };
    // The listing is handed over on this connection's strand, after this coroutine waits.
    // (co_await stands alone: GCC 12 destroys a temporary of an expression around it twice.)
    const auto strand = co_await asio::this_coro::executor;
    const auto wait = std::make_shared<TWait>(
        TWait{asio::steady_timer(strand, asio::steady_timer::time_point::max()), nullptr});
    const TListingCache::TWake wake = [wait](const TListingCache::TShared& built) {
      asio::post(wait->Timer.get_executor(), [wait, built] {
        wait->Listing = built;
        wait->Timer.cancel();
      });
    };
    TListingCache::TShared listing;
    switch (FCache.Find(key, client, listing, wake)) {
    case TListingCache::TFound::Ready:
      co_return listing;
    case TListingCache::TFound::Busy:
      co_return std::shared_ptr<const TListing>(std::shared_ptr<void>(), &FBusy);
    case TListingCache::TFound::Revalidate: {
      // The build is waited for a moment: a quiet server would otherwise answer the first click
      // after a pause with a listing as old as the pause, whose files are gone. Only a build
      // slower than that (a flood, a huge tree) has the stale listing stand in.
      StartBuild(key, client, folder, mask, recursive, wake);
      wait->Timer.expires_after(StaleWait);
      error_code ec;
      co_await wait->Timer.async_wait(asio::redirect_error(Await, ec));
      // A rebuild that failed (short of memory or descriptors) leaves the stale one standing.
      co_return wait->Listing && wait->Listing->Status != 503 ? wait->Listing : listing;
    }
    case TListingCache::TFound::Build:
      StartBuild(key, client, folder, mask, recursive, wake);
      break;
    case TListingCache::TFound::Waiting:
      break;
    }
    error_code ec;
    co_await wait->Timer.async_wait(asio::redirect_error(Await, ec));
    co_return wait->Listing;
  }

  // Builds run on threads of their own, a few at a time: a large tree takes a second, and the
  // I/O threads go on serving downloads and kept listings meanwhile.
  void StartBuild(const std::string& key, const std::string& client, const std::string& folder,
                  const std::string& mask, bool recursive, TListingCache::TWake done) {
    asio::post(*FBuilders, [this, key, client, folder, mask, recursive, done = std::move(done)] {
      TListing built;
      const auto started = std::chrono::steady_clock::now();
      const std::string normal = NormalRelative(folder);
      try {
        FollowRoot();
        built = BuildListing(*Root(), normal.empty() ? "\\" : normal, mask, recursive, FStopping);
        built.GzipBody = Gzip(built.Body);
        if (built.Status == 200)
          built.ETag = EntityTagOf(built.Body);
        FMetrics.Built(std::chrono::steady_clock::now() - started);
        server_log::Line("built the listing of " +
                         server_log::Escaped(normal.empty() ? "\\" : normal) + " " +
                         server_log::Escaped(mask) + ": " + std::to_string(built.Status) + ", " +
                         std::to_string(built.Files) + " files in " +
                         std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - started)
                                            .count()) +
                         " ms");
      } catch (const std::bad_alloc&) {
        server_log::Line("a listing could not be built: out of memory");
        built = FBusy;
      }
      // Short of descriptors or memory, a listing is not whole: the next request tries again.
      const bool keep = built.Status != 503;
      done(FCache.Finish(key, client, std::move(built), keep));
    });
  }

  asio::awaitable<void> Listen() {
    for (;;) {
      error_code ec;
      // Each connection on a strand of its own: its time-outs and its reads and writes never
      // run at once on two threads.
      tcp::socket socket = co_await FAcceptor->async_accept(asio::make_strand(*FIo),
                                                            asio::redirect_error(Await, ec));
      if (ec == asio::error::operation_aborted || !FAcceptor->is_open())
        co_return;
      if (IsShortOfDescriptors(ec)) {
        // Accepting again at once would fail again at once, on a core of its own.
        server_log::WarnOnce("out of file descriptors: accepting again in 100 ms");
        const auto executor = co_await asio::this_coro::executor;
        asio::steady_timer pause(executor, std::chrono::milliseconds(100));
        co_await pause.async_wait(asio::redirect_error(Await, ec));
        continue;
      }
      if (ec)
        continue;
      const asio::ip::address remote = socket.remote_endpoint(ec).address();
      const std::string key = ClientKey(remote);
      const bool replica = !ec && IsReplica(remote);
      if (ec || !Admit(key, replica)) {
        socket.close(ec);
        continue;
      }
      // Small answers leave at once: Nagle's wait for the client's delayed ACK would cost each
      // download after the first on a kept-alive connection some 40 ms.
      socket.set_option(tcp::no_delay(true), ec);
      const auto strand = socket.get_executor();
      asio::co_spawn(strand, Session(std::move(socket), remote.to_string(), key, replica),
                     asio::detached);
    }
  }

  // A slow or greedy client may hold only so many connections; the server only so many in all.
  bool Admit(const std::string& address, bool replica) {
    std::string said;
    const bool admitted = Count(address, replica, said);
    if (!said.empty())
      server_log::Line(said);
    return admitted;
  }

  // `said`: the refusal line that is due, written by the caller outside the lock.
  bool Count(const std::string& address, bool replica, std::string& said) {
    std::lock_guard guard(FCountLock);
    int& mine = FPerAddress[address];
    const int limit = replica ? FOptions.MaxPerReplica : FOptions.MaxPerAddress;
    if (FConnections >= FMaxConnections || (limit > 0 && mine >= limit)) {
      if (mine == 0)
        FPerAddress.erase(address);
      FMetrics.Refused();
      ++FRefusedUnsaid;
      const auto now = std::chrono::steady_clock::now();
      if (now - FRefusalSaid >= RefusalLogEvery) {
        said = "refused connections beyond the limits: " + std::to_string(FRefusedUnsaid) +
               " since the last such line, the last from " + address +
               (FConnections >= FMaxConnections ? " (the server is full)" : "");
        FRefusalSaid = now;
        FRefusedUnsaid = 0;
      }
      return false;
    }
    ++mine;
    ++FConnections;
    return true;
  }

  void Leave(const std::string& address) {
    std::lock_guard guard(FCountLock);
    --FConnections;
    if (--FPerAddress[address] <= 0)
      FPerAddress.erase(address);
  }

  // A rush leaves the heap grown: once no request is being answered, the memory goes back to
  // the system (at most every 10 s). Connections kept alive between requests (a front server
  // keeps dozens) do not count.
  void Answered() {
    if (--FAnswering > 0)
      return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    auto trimmed = FTrimmed.load();
    if (now - trimmed >= std::chrono::steady_clock::duration(std::chrono::seconds(10)).count() &&
        FTrimmed.compare_exchange_strong(trimmed, now))
      asio::post(*FBuilders, [] { malloc_trim(0); }); // off the connection's way: it takes ms
  }

  asio::awaitable<void> Session(tcp::socket socket, std::string address, std::string key,
                                bool replica) {
    struct Leaving {
      TImpl* Server;
      const std::string& Key;
      ~Leaving() { Server->Leave(Key); }
    } leaving{this, key};
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::buffer_body> parser;
      parser.header_limit(std::uint32_t(FOptions.MaxHeaderBytes));
      // A body is refused by its header alone, before any of it is read: let the header pass.
      parser.body_limit(std::numeric_limits<std::uint64_t>::max());
      stream.expires_after(FOptions.HeaderDeadline);
      error_code ec;
      co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(Await, ec));
      if (ec == http::error::header_limit) {
        co_await Simple(stream, 431, "Request Header Fields Too Large", "The header is too large",
                        true, 11);
        break;
      }
      if (ec)
        break; // gone, too slow, or not HTTP
      const auto started = std::chrono::steady_clock::now();
      const auto& request = parser.get();
      TClient client{address, key};
      if (replica) {
        const auto forwarded = request["X-Forwarded-For"];
        if (const auto named = ForwardedFor(std::string_view(forwarded.data(), forwarded.size())))
          client = {named->to_string(), ClientKey(*named)};
      }
      std::string_view kind;
      TOutcome outcome;
      {
        ++FAnswering;
        const struct TAnswering {
          TImpl* Server;
          ~TAnswering() { Server->Answered(); }
        } answering{this};
        outcome = co_await Answer(stream, parser, client.Key, kind);
      }
      FMetrics.Answered(kind, outcome.Status, outcome.Bytes);
      const auto agent = request[http::field::user_agent];
      const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - started)
                              .count();
      server_log::Line(client.Address + " " + std::string(request.method_string()) + " " +
                       server_log::Escaped(std::string(request.target())) + " " +
                       std::to_string(outcome.Status) + " " + std::to_string(outcome.Bytes) + " " +
                       std::to_string(micros / 1000) + "." + std::to_string(micros / 100 % 10) +
                       "ms \"" + Quotable(std::string_view(agent.data(), agent.size())) + "\"");
      if (outcome.Close || !request.keep_alive())
        break;
    }
    error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  // A user agent in the log's quotes: its quote marks escaped like any other odd byte.
  static std::string Quotable(std::string_view agent) {
    std::string text;
    for (const char c : server_log::Escaped(agent))
      if (c == '"')
        text += "\\x22";
      else
        text += c;
    return text;
  }

  asio::awaitable<TOutcome> Answer(beast::tcp_stream& stream,
                                   http::request_parser<http::buffer_body>& parser,
                                   const std::string& client, std::string_view& kind) {
    kind = "other";
    const auto& request = parser.get();
    // A body in a coding other than chunked has no length we could skip it by: what follows is
    // not another request (RFC 9112, 6.3).
    if (request.find(http::field::transfer_encoding) != request.end() && !parser.chunked())
      co_return co_await Simple(stream, 400, "Bad Request", "Unknown transfer coding", true,
                                request.version());
    // The contract has no request bodies: one would only cost memory and time.
    if (parser.chunked() || parser.content_length().value_or(0) > 0)
      co_return co_await Simple(stream, 413, "Payload Too Large", "Requests carry no body", true,
                                request.version());
    // HEAD is answered wherever GET is (RFC 9110, 9.3.2): the same header, no body.
    const bool head = request.method() == http::verb::head;
    if (request.method() != http::verb::get && !head)
      co_return co_await Simple(stream, 405, "Method Not Allowed", "Only GET and HEAD are served",
                                true, request.version(), false, "GET, HEAD");
    const TTarget target(std::string_view(request.target().data(), request.target().size()));
    if (target.Resource == "folderlist") {
      kind = "listing";
      co_return co_await SendListing(stream, request, target, client, head);
    }
    if (target.Resource == "download") {
      kind = "download";
      co_return co_await SendFile(stream, request, target, head);
    }
    if (target.Resource == "health") {
      kind = "health";
      co_return co_await SendText(stream, request, Healthy() ? 200 : 503,
                                  Healthy() ? "ok\n" : "the root cannot be read\n",
                                  "text/plain; charset=utf-8", head);
    }
    if (target.Resource == "metrics") {
      kind = "metrics";
      int open = 0;
      {
        std::lock_guard guard(FCountLock);
        open = FConnections;
      }
      co_return co_await SendText(stream, request, 200, FMetrics.Render(open),
                                  "text/plain; version=0.0.4; charset=utf-8", head);
    }
    co_return co_await Simple(stream, 404, "Not Found", "No such resource", false,
                              request.version(), head);
  }

  // The answer whole, or for HEAD its header alone.
  template <class Body>
  asio::awaitable<error_code> Write(beast::tcp_stream& stream, http::response<Body>& response,
                                    bool head) {
    stream.expires_after(FOptions.WriteStall);
    error_code ec;
    if (head) {
      http::response_serializer<Body> serializer{response};
      co_await http::async_write_header(stream, serializer, asio::redirect_error(Await, ec));
    } else {
      co_await http::async_write(stream, response, asio::redirect_error(Await, ec));
    }
    co_return ec;
  }

  bool Healthy() {
    FollowRoot();
    struct stat st {};
    return fstat(Root()->Fd(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_nlink > 0;
  }

  template <class Request>
  asio::awaitable<TOutcome> SendText(beast::tcp_stream& stream, const Request& request, int status,
                                     std::string text, const char* type, bool head) {
    http::response<http::string_body> response{http::status(status), request.version()};
    response.set(http::field::content_type, type);
    response.set(http::field::cache_control, "no-store");
    response.body() = std::move(text);
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    const error_code ec = co_await Write(stream, response, head);
    co_return TOutcome{status, ec || head ? 0 : response.body().size(), bool(ec)};
  }

  template <class Request>
  asio::awaitable<TOutcome> SendListing(beast::tcp_stream& stream, const Request& request,
                                        const TTarget& target, const std::string& client,
                                        bool head) {
    std::string folder = target.Param("folder"), mask = target.Param("mask");
    const bool recursive = target.Query.count("recursive") > 0;
    const TListingCache::TShared listing =
        co_await Listing(std::move(folder), std::move(mask), recursive, client);
    http::response<http::buffer_body> response{http::status(listing->Status), request.version()};
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.set(http::field::vary, "Accept-Encoding");
    const auto accepted = request[http::field::accept_encoding];
    const bool gzip = AcceptsGzip(std::string_view(accepted.data(), accepted.size()));
    if (gzip)
      response.set(http::field::content_encoding, "gzip");
    const std::string& body = gzip ? listing->GzipBody : listing->Body;
    if (!listing->ETag.empty()) {
      const std::string etag = EntityTagHeader(listing->ETag, gzip);
      response.set(http::field::etag, etag);
      // The client holds this listing already: a few bytes instead of the whole of it.
      const auto held = request[http::field::if_none_match];
      if (!held.empty() && NoneMatchHolds(std::string_view(held.data(), held.size()), etag)) {
        http::response<http::empty_body> unchanged{http::status::not_modified, request.version()};
        unchanged.set(http::field::etag, etag);
        unchanged.set(http::field::vary, "Accept-Encoding");
        unchanged.keep_alive(request.keep_alive());
        const error_code ec = co_await Write(stream, unchanged, head);
        co_return TOutcome{304, 0, bool(ec)};
      }
    }
    response.keep_alive(request.keep_alive());
    response.content_length(body.size());
    response.body().data = const_cast<char*>(body.data());
    response.body().size = body.size();
    response.body().more = false;
    const error_code ec = co_await Write(stream, response, head);
    co_return TOutcome{listing->Status, ec || head ? 0 : body.size(), bool(ec)};
  }

  template <class Request>
  asio::awaitable<TOutcome> SendFile(beast::tcp_stream& stream, const Request& request,
                                     const TTarget& target, bool head) {
    const std::string name = target.Param("file");
    // A release published by repointing the root is served at once: the front server opens
    // files through the link, so the name must be resolved in the tree it leads to now.
    FollowRoot();
    const TResolved file = Root()->Resolve(name, TWant::File);
    if (file.Check == TPathCheck::Refused)
      co_return co_await Simple(stream, 400, "Bad Request",
                                "The file " + name + " is outside the root", false,
                                request.version(), head);
    if (file.Check == TPathCheck::Unavailable)
      co_return co_await Simple(stream, 503, "Service Unavailable",
                                "The server is short of resources; try again", false,
                                request.version(), head);
    if (file.Check != TPathCheck::Found)
      co_return co_await Simple(stream, 404, "Not Found", "The file " + name + " does not exist",
                                false, request.version(), head);
    // An address that names the listed age names one version: a cache may keep its answer for
    // good, so no other version may ever be that answer.
    const std::string age = AgeText(platform::InstantFromTimespec(file.Stat.st_mtim));
    if (const auto asked = target.Query.find("age");
        asked != target.Query.end() && asked->second != age)
      co_return co_await Simple(stream, 409, "Conflict",
                                "The file " + name + " has changed since it was listed", false,
                                request.version(), head);
    if (!FOptions.AccelRedirect.empty()) {
      // The front server sends the bytes (and a part of them, for a Range); the path has no
      // links left for it to follow.
      http::response<http::empty_body> response{http::status::ok, request.version()};
      response.set("X-Accel-Redirect", FOptions.AccelRedirect + UrlPath(file.Relative));
      // The front server opens the file again, and says in Last-Modified what it found: the
      // client compares the two and refuses bytes of a file replaced in between.
      response.set(LastWriteHeader, HttpDate(file.Stat.st_mtim));
      response.set(AgeHeader, age);
      response.set(http::field::content_type, "application/octet-stream");
      response.keep_alive(request.keep_alive());
      response.content_length(0); // the front server keeps the connection for the next one
      const error_code ec = co_await Write(stream, response, head);
      co_return TOutcome{200, 0, bool(ec)};
    }
    co_return co_await Stream(stream, request, file, age, head);
  }

  // The whole file, or the one range a client resuming a cut download asks for.
  template <class Request>
  asio::awaitable<TOutcome> Stream(beast::tcp_stream& stream, const Request& request,
                                   const TResolved& file, const std::string& age, bool head) {
    const auto size = std::uint64_t(file.Stat.st_size);
    const std::string etag = FileTag(file.Stat);
    const std::string modified = HttpDate(file.Stat.st_mtim);
    std::optional<TByteRange> range;
    const auto asked = request[http::field::range];
    const auto ifRange = request[http::field::if_range];
    if (!asked.empty() &&
        IfRangeHolds(std::string_view(ifRange.data(), ifRange.size()), etag, modified))
      range = RequestedRange(std::string_view(asked.data(), asked.size()), size);
    const auto version = request.version();
    const auto common = [&](auto& response) {
      response.set(http::field::content_type, "application/octet-stream");
      response.set(LastWriteHeader, modified);
      response.set(http::field::last_modified, modified);
      response.set(AgeHeader, age);
      response.set(http::field::etag, etag);
      response.set(http::field::accept_ranges, "bytes");
      response.keep_alive(request.keep_alive());
    };
    if (range && !range->Satisfiable) {
      http::response<http::empty_body> response{http::status::range_not_satisfiable, version};
      common(response);
      response.set(http::field::content_range, "bytes */" + std::to_string(size));
      response.content_length(0);
      const error_code ec = co_await Write(stream, response, head);
      co_return TOutcome{416, 0, bool(ec)};
    }
    const std::uint64_t first = range ? range->First : 0;
    const std::uint64_t length = range ? range->Length() : size;
    const int status = range ? 206 : 200;
    http::response<http::buffer_body> response{http::status(status), version};
    common(response);
    if (range)
      response.set(http::field::content_range, "bytes " + std::to_string(range->First) + "-" +
                                                   std::to_string(range->Last) + "/" +
                                                   std::to_string(size));
    response.content_length(length);
    response.body().data = nullptr;
    response.body().more = true;
    http::response_serializer<http::buffer_body> serializer{response};
    error_code ec;
    stream.expires_after(FOptions.WriteStall);
    if (head) {
      co_await http::async_write_header(stream, serializer, asio::redirect_error(Await, ec));
      co_return TOutcome{status, 0, bool(ec)};
    }
    if (length <= SmallFileBytes) {
      // The header goes with the bytes: a small file leaves in one write.
      std::vector<char> small(std::size_t(std::max<std::uint64_t>(length, 1)));
      std::uint64_t read = 0;
      while (read < length) {
        const ssize_t n = pread(file.Fd.Get(), small.data() + read, std::size_t(length - read),
                                off_t(first + read));
        if (n < 0 && errno == EINTR)
          continue;
        if (n <= 0)
          co_return TOutcome{status, 0, true}; // the file shrank under us
        read += std::uint64_t(n);
      }
      response.body().data = small.data();
      response.body().size = std::size_t(length);
      response.body().more = false;
      co_await http::async_write(stream, serializer, asio::redirect_error(Await, ec));
      co_return TOutcome{status, ec ? 0 : length, bool(ec)};
    }
    co_await http::async_write_header(stream, serializer, asio::redirect_error(Await, ec));
    if (ec)
      co_return TOutcome{status, 0, true};
    const std::uint64_t sent = co_await SendFileBytes(stream, file.Fd.Get(), first, length);
    // Short of the length the header promised, the answer cannot end well: the connection goes.
    co_return TOutcome{status, sent, sent != length};
  }

  // From the file to the socket in the kernel, as fast as the client takes it. A client that
  // takes less than StallBytes in a WriteStall is dropped: one that takes a segment now and then
  // would hold a connection and a file for ever. The bytes sent.
  asio::awaitable<std::uint64_t> SendFileBytes(beast::tcp_stream& stream, int fd,
                                               std::uint64_t first, std::uint64_t length) {
    auto& socket = stream.socket();
    error_code ec;
    socket.native_non_blocking(true, ec);
    off_t offset = off_t(first);
    std::uint64_t sent = 0, sentInWindow = 0;
    auto window = std::chrono::steady_clock::now();
    asio::steady_timer stall(co_await asio::this_coro::executor);
    while (!ec && sent < length) {
      const ssize_t n =
          ::sendfile(socket.native_handle(), fd, &offset,
                     std::size_t(std::min<std::uint64_t>(length - sent, SendfileBytes)));
      if (n > 0) {
        sent += std::uint64_t(n);
        if ((sentInWindow += std::uint64_t(n)) >= StallBytes) {
          window = std::chrono::steady_clock::now();
          sentInWindow = 0;
        }
        continue;
      }
      if (n < 0 && errno == EINTR)
        continue;
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
        break; // the file shrank under us, or the client is gone
      // A completion already queued when the wait ends must not cancel a later one: the handler
      // acts only while its own wait is on (both run on the connection's strand).
      const auto waiting = std::make_shared<bool>(true);
      stall.expires_at(window + FOptions.WriteStall);
      stall.async_wait([&socket, waiting](const error_code& expired) {
        if (!expired && *waiting) {
          error_code ignored;
          socket.cancel(ignored);
        }
      });
      co_await socket.async_wait(tcp::socket::wait_write, asio::redirect_error(Await, ec));
      *waiting = false;
      stall.cancel();
    }
    co_return sent;
  }

  asio::awaitable<TOutcome> Simple(beast::tcp_stream& stream, int status, const std::string& error,
                                   const std::string& detail, bool close, unsigned version,
                                   bool head = false, const char* allow = nullptr) {
    http::response<http::string_body> response{http::status(status), version};
    response.set(http::field::content_type, "application/json; charset=utf-8");
    if (allow)
      response.set(http::field::allow, allow);
    response.body() = ErrorRecord(status, error, detail);
    response.keep_alive(!close);
    response.prepare_payload();
    const error_code ec = co_await Write(stream, response, head);
    co_return TOutcome{status, head ? 0 : response.body().size(), close || bool(ec)};
  }

  const std::string FRootPath; // as configured: a link to the tree of the current release
  mutable std::mutex FRootLock;
  std::shared_ptr<const TRootFolder> FRoot;
  const TServerOptions FOptions;
  TListingCache FCache;
  const int FMaxConnections;
  const std::vector<TNetwork> FReplicas;
  TMetrics FMetrics;
  TListing FBusy; // the answer when too many different listings are being built
  std::unique_ptr<asio::io_context> FIo;
  std::optional<tcp::acceptor> FAcceptor;
  std::optional<asio::thread_pool> FBuilders{std::in_place, 2};
  std::atomic<bool> FStopping{false};
  bool FWarm = false;
  std::mutex FCountLock;
  int FConnections = 0;
  std::unordered_map<std::string, int> FPerAddress;
  std::uint64_t FRefusedUnsaid = 0;
  std::chrono::steady_clock::time_point FRefusalSaid{};
  std::atomic<int> FAnswering{0};
  std::atomic<std::chrono::steady_clock::rep> FTrimmed{0};
};

TFileServer::TFileServer(const std::string& root, TServerOptions options)
    : FImpl(std::make_unique<TImpl>(root, std::move(options))) {
  // sendfile has no MSG_NOSIGNAL: a client that goes away mid-download would otherwise end the
  // whole server (or the process it serves in) with SIGPIPE instead of failing that send.
  std::signal(SIGPIPE, SIG_IGN);
}

TFileServer::~TFileServer() = default;

std::optional<int> TFileServer::Bind(const std::string& host, int port) {
  return FImpl->Bind(host, port);
}

bool TFileServer::Serve(bool stopOnSignals) {
  return FImpl->Serve(stopOnSignals);
}

void TFileServer::ReopenRoot() {
  FImpl->ReopenRoot();
}

void TFileServer::Stop() {
  FImpl->Stop();
}

void TFileServer::Warm() {
  FImpl->Warm();
}
