#include "FileServer.h"

#include <utility> // before asio: its awaitable.hpp uses std::exchange without it

#include "Compression.h"
#include "EntityTag.h"
#include "Listing.h"
#include "ListingCache.h"
#include "Log.h"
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
#include <ctime>
#include <limits>
#include <mutex>
#include <sys/resource.h>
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
constexpr std::size_t ChunkBytes = 256 * 1024;
// The last-write instant of the file a download resolved.
constexpr const char* LastWriteHeader = "X-Norvane-Last-Write";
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
} // namespace

class TFileServer::TImpl {
public:
  TImpl(const std::string& root, TServerOptions options)
      : FRoot(root), FOptions(std::move(options)),
        FCache(FOptions.ListingCacheTtl, CacheLimits(FOptions)),
        FMaxConnections(ConnectionCap(FOptions.MaxConnections)),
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

  void ReopenRoot() { FRoot = TRootFolder(FRoot.Path()); }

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
      wait->Listing = built;
      asio::post(wait->Timer.get_executor(), [wait] { wait->Timer.cancel(); });
    };
    TListingCache::TShared listing;
    switch (FCache.Find(key, client, listing, wake)) {
    case TListingCache::TFound::Ready:
      co_return listing;
    case TListingCache::TFound::Busy:
      co_return std::shared_ptr<const TListing>(std::shared_ptr<void>(), &FBusy);
    case TListingCache::TFound::Revalidate:
      StartBuild(key, client, folder, mask, recursive, [](const TListingCache::TShared&) {});
      co_return listing;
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
        built = BuildListing(FRoot, normal.empty() ? "\\" : normal, mask, recursive, FStopping);
        built.GzipBody = Gzip(built.Body);
        if (built.Status == 200)
          built.ETag = EntityTagOf(built.Body);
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
      if (ec || !Admit(key)) {
        socket.close(ec);
        continue;
      }
      // Small answers leave at once: Nagle's wait for the client's delayed ACK would cost each
      // download after the first on a kept-alive connection some 40 ms.
      socket.set_option(tcp::no_delay(true), ec);
      const auto strand = socket.get_executor();
      asio::co_spawn(strand, Session(std::move(socket), remote.to_string(), key), asio::detached);
    }
  }

  // A slow or greedy client may hold only so many connections; the server only so many in all.
  bool Admit(const std::string& address) {
    std::lock_guard guard(FCountLock);
    int& mine = FPerAddress[address];
    if (FConnections >= FMaxConnections ||
        (FOptions.MaxPerAddress > 0 && mine >= FOptions.MaxPerAddress)) {
      if (mine == 0)
        FPerAddress.erase(address);
      server_log::WarnOnce("refusing connections beyond the limit from " + address);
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

  asio::awaitable<void> Session(tcp::socket socket, std::string address, std::string key) {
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
      const TOutcome outcome = co_await Answer(stream, parser, key);
      const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - started)
                              .count();
      server_log::Line(address + " " + std::string(request.method_string()) + " " +
                       server_log::Escaped(std::string(request.target())) + " " +
                       std::to_string(outcome.Status) + " " + std::to_string(outcome.Bytes) + " " +
                       std::to_string(micros / 1000) + "." + std::to_string(micros / 100 % 10) +
                       "ms");
      if (outcome.Close || !request.keep_alive())
        break;
    }
    error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  asio::awaitable<TOutcome> Answer(beast::tcp_stream& stream,
                                   http::request_parser<http::buffer_body>& parser,
                                   const std::string& client) {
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
    if (target.Resource == "folderlist")
      co_return co_await SendListing(stream, request, target, client, head);
    if (target.Resource == "download")
      co_return co_await SendFile(stream, request, target, head);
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
    const TResolved file = FRoot.Resolve(name, TWant::File);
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
    if (!FOptions.AccelRedirect.empty()) {
      // The front server sends the bytes; the path has no links left for it to follow.
      http::response<http::empty_body> response{http::status::ok, request.version()};
      response.set("X-Accel-Redirect", FOptions.AccelRedirect + UrlPath(file.Relative));
      // The front server opens the file again, and says in Last-Modified what it found: the
      // client compares the two and refuses bytes of a file replaced in between.
      response.set(LastWriteHeader, HttpDate(file.Stat.st_mtim));
      response.set(http::field::content_type, "application/octet-stream");
      response.keep_alive(request.keep_alive());
      response.content_length(0); // the front server keeps the connection for the next one
      const error_code ec = co_await Write(stream, response, head);
      co_return TOutcome{200, 0, bool(ec)};
    }
    co_return co_await Stream(stream, request, file, head);
  }

  // The file in chunks, as the client takes them: a large file costs no more than a small one.
  template <class Request>
  asio::awaitable<TOutcome> Stream(beast::tcp_stream& stream, const Request& request,
                                   const TResolved& file, bool head) {
    const auto size = std::uint64_t(file.Stat.st_size);
    http::response<http::buffer_body> response{http::status::ok, request.version()};
    response.set(http::field::content_type, "application/octet-stream");
    response.set(LastWriteHeader, HttpDate(file.Stat.st_mtim));
    response.keep_alive(request.keep_alive());
    response.content_length(size);
    response.body().data = nullptr;
    response.body().more = true;
    http::response_serializer<http::buffer_body> serializer{response};
    error_code ec;
    if (head) {
      stream.expires_after(FOptions.WriteStall);
      co_await http::async_write_header(stream, serializer, asio::redirect_error(Await, ec));
      co_return TOutcome{200, 0, bool(ec)};
    }
    // The header goes with the first piece: a small file leaves in one write.
    std::vector<char> chunk(
        std::size_t(std::min<std::uint64_t>(ChunkBytes, std::max<std::uint64_t>(size, 1))));
    std::uint64_t sent = 0;
    while (!ec) {
      const ssize_t n =
          sent < size
              ? pread(file.Fd.Get(), chunk.data(),
                      std::size_t(std::min<std::uint64_t>(chunk.size(), size - sent)), off_t(sent))
              : 0;
      if (n < 0 || (n == 0 && sent < size))
        co_return TOutcome{200, sent, true}; // the file shrank under us: the answer cannot end well
      response.body().data = n > 0 ? chunk.data() : nullptr;
      response.body().size = std::size_t(n);
      response.body().more = sent + std::uint64_t(n) < size;
      stream.expires_after(FOptions.WriteStall);
      co_await http::async_write(stream, serializer, asio::redirect_error(Await, ec));
      if (ec == http::error::need_buffer)
        ec = {};
      sent += std::uint64_t(n);
      if (serializer.is_done())
        break;
    }
    co_return TOutcome{200, sent, bool(ec)};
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

  TRootFolder FRoot;
  const TServerOptions FOptions;
  TListingCache FCache;
  const int FMaxConnections;
  TListing FBusy; // the answer when too many different listings are being built
  std::unique_ptr<asio::io_context> FIo;
  std::optional<tcp::acceptor> FAcceptor;
  std::optional<asio::thread_pool> FBuilders{std::in_place, 2};
  std::atomic<bool> FStopping{false};
  bool FWarm = false;
  std::mutex FCountLock;
  int FConnections = 0;
  std::unordered_map<std::string, int> FPerAddress;
};

TFileServer::TFileServer(const std::string& root, TServerOptions options)
    : FImpl(std::make_unique<TImpl>(root, std::move(options))) {}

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
