#include "Norvane.RESTClient.FileList.h"

#include "ErrorOf.h"
#include "Errors.h"
#include "Iso8601.h"
#include "RestPeer.h"
#include "TempDir.h"
#include "TestHttpServer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <thread>

using namespace testing_support;

TEST(RESTClientFileList, ReportsWhatKeepsTheRequestFromAnAnswer) {
  const std::string refused = ErrorOf([] {
    TRESTClientFileList("127.0.0.1:" + std::to_string(ClosedPort())).Execute("\\", "*.*", true);
  });
  EXPECT_EQ(refused.rfind("REST request failed: ", 0), 0u) << refused;
  for (const char* blank : {"", "   "})
    EXPECT_EQ(ErrorOf([&] { TRESTClientFileList(blank).Execute("\\", "*.*", true); }),
              "Protocol field is empty");
}

// libcurl asks for the listing gzipped and unpacks it (WinHTTP does so where the system can).
TEST(RESTClientFileList, AsksForTheListingGzippedAndReadsItSo) {
  TRESTClientFileList client(RestPeerBase() + "/gzip");
  ASSERT_TRUE(client.Execute("\\", "*.*", true));
  ASSERT_EQ(client.Count(), 2);
  EXPECT_EQ(client.Items(1)->FileName(), "gzip");
}

namespace {
struct Downloads : ::testing::Test {
  TestHttpServer Server;
  TempDir Local;
  std::atomic<bool> SlowStarted{false};
  std::mutex Lock;
  std::set<int> ClientPorts; // one per connection the downloads came on
  void SetUp() override {
    Server.Server.Get(R"(/+download)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard guard(Lock);
        ClientPorts.insert(req.remote_port);
      }
      const std::string name = req.get_param_value("file");
      if (name == "empty.dll")
        res.set_content("", "application/octet-stream");
      else if (name == "missing.dll")
        res.status = 404;
      else if (name == "slow.dll")
        res.set_chunked_content_provider(
            "application/octet-stream", [this, part = 0](size_t, httplib::DataSink& sink) mutable {
              SlowStarted = true;
              if (part == 5) {
                sink.done();
                return true;
              }
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
              return sink.write("slow ", 5) && ++part > 0;
            });
      else if (name == "cut.dll")
        res.set_content_provider(1000, "application/octet-stream",
                                 [](size_t, size_t, httplib::DataSink& sink) {
                                   sink.write("only part", 9);
                                   return false; // the connection breaks mid-body
                                 });
      else
        res.set_content("bytes of " + name, "application/octet-stream");
    });
    Server.Start();
  }
};
} // namespace

TEST_F(Downloads, ASecondDownloadToTheSameFileFailsAndTheFirstCompletes) {
  const auto target = Local / "shared.dll";
  testing::internal::CaptureStderr();
  bool first = false;
  std::thread slow(
      [&] { first = TRESTClientDownload(Server.Base()).Download("slow.dll", target); });
  while (!SlowStarted) // the first holds the file once its request is under way
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ErrorOf([&] { TRESTClientDownload(Server.Base()).Download("b.dll", target); }),
            platform::SFileInUse);
  slow.join();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(first);
  EXPECT_EQ(ReadAll(target), "slow slow slow slow slow ");
}

TEST_F(Downloads, ABaseEndingInSlashAsksForDoubleSlash) {
  const auto target = Local / "a.dll";
  EXPECT_TRUE(TRESTClientDownload(Server.Base() + "/").Download("a.dll", target.string()));
  EXPECT_EQ(ReadAll(target), "bytes of a.dll");
}

TEST_F(Downloads, OneThreadsDownloadsShareOneConnection) {
  for (const char* name : {"a.dll", "b.dll", "missing.dll", "c.dll", "empty.dll"})
    TRESTClientDownload(Server.Base()).Download(name, (Local / name).string());
  EXPECT_EQ(ReadAll(Local / "c.dll"), "bytes of c.dll");
  EXPECT_EQ(ClientPorts.size(), 1u);
}

TEST_F(Downloads, AMissingFolderRaisesAndABlankBaseFails) {
  EXPECT_EQ(ErrorOf([&] {
              TRESTClientDownload(Server.Base()).Download("a.dll", (Local / "no/a.dll").string());
            }),
            "The specified path was not found");
  EXPECT_FALSE(TRESTClientDownload("  ").Download("a.dll", (Local / "a.dll").string()));
  EXPECT_FALSE(std::filesystem::exists(Local / "a.dll"));
}

TEST_F(Downloads, ThreadedDownloadKeepsTheCallersEventsGoing) {
  int pumped = 0;
  const auto target = Local / "b.dll";
  EXPECT_TRUE(TRESTClientDownload(Server.Base()).ThreadedDownload("b.dll", target.string(), [&] {
    ++pumped;
  }));
  EXPECT_EQ(ReadAll(target), "bytes of b.dll");
  EXPECT_FALSE(
      TRESTClientDownload(Server.Base()).ThreadedDownload("missing.dll", (Local / "m").string()));
  EXPECT_FALSE(std::filesystem::exists(Local / "m"));
}

// Thirty seconds without an answer by default; the test waits one, the least libcurl takes.
TEST(RESTClientDownload, AServerThatNeverAnswersFailsWhenItsStallTimeIsUp) {
  SilentServer silent;
  TempDir local;
  TRESTClientDownload client(silent.Base());
  EXPECT_EQ(client.Timeouts.Stall, std::chrono::seconds(30));
  client.Timeouts.Stall = std::chrono::seconds(1);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.Download("a.dll", (local / "a.dll").string()));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_FALSE(std::filesystem::exists(local / "a.dll"));
}

TEST(RESTClientDownload, ALargeFileStreamsWithoutGrowingMemory) {
  TestHttpServer server;
  constexpr std::size_t size = std::size_t(1) << 30; // 1 GiB
  server.Server.Get("/download", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(size, "application/octet-stream",
                             [](size_t offset, size_t length, httplib::DataSink& sink) {
                               static const std::string block(1 << 20, 'n');
                               sink.write(block.data(), std::min(length, block.size()));
                               (void)offset;
                               return true;
                             });
  });
  server.Start();
  TempDir local;
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  std::string reason;
  const int fd = open((local / "big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_TRUE(TRESTClientDownload(server.Base()).DownloadTo("big.bin", fd, reason)) << reason;
  close(fd);
  getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(std::filesystem::file_size(local / "big.bin"), size);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024); // kilobytes
}

TEST(RESTClientFileList, RefusesAServerWhoseCertificateCannotBeVerified) {
  if (system("command -v openssl >/dev/null") != 0)
    GTEST_SKIP() << "openssl is not installed";
  TempDir keys;
  const std::string cert = (keys / "cert.pem").string(), key = (keys / "key.pem").string();
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                           "-keyout '" +
                           key + "' -out '" + cert + "' 2>/dev/null";
  ASSERT_EQ(system(make.c_str()), 0);
  httplib::SSLServer server(cert.c_str(), key.c_str());
  server.Get("/folderlist", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("[]", "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string error = ErrorOf([&] {
    TRESTClientFileList("https://127.0.0.1:" + std::to_string(port)).Execute("\\", "*.*", true);
  });
  server.stop();
  serving.join();
  EXPECT_EQ(error.rfind("REST request failed: SSL certificate problem", 0), 0u) << error;
}

TEST(HttpDate, ReadsTheFixedFormOnly) {
  EXPECT_EQ(ParseHttpDate("Thu, 01 Jan 1970 00:00:00 GMT"), 0);
  EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
  EXPECT_EQ(ParseHttpDate("Tue, 29 Feb 2028 23:59:59 GMT"), 1835481599);
  for (const char* bad : {"", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994",
                          "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 06 Foo 1994 08:49:37 GMT"})
    EXPECT_EQ(ParseHttpDate(bad), std::nullopt) << bad;
}

// The rule a transport without one of its own applies to a trickling server.
TEST(SlowTransferGuard, EndsATransferBelowTheRateForAWholeWindow) {
  using namespace std::chrono_literals;
  const THttpTimeouts timeouts{30s, 30s, 1024};
  const TSlowTransferGuard::TClock::time_point t0{};
  const struct {
    std::vector<std::pair<std::chrono::seconds, std::uint64_t>> Reads; // when, how many bytes
    bool GoesOn;
  } cases[] = {
      {{{1s, 10}, {29s, 10}}, true},                  // slow, but not yet a whole window
      {{{10s, 2}, {20s, 2}, {30s, 2}}, false},        // 6 bytes in 30 s
      {{{10s, 20'000}, {30s, 20'000}}, true},         // 40 KB in 30 s
      {{{30s, 40'000}, {59s, 10}, {60s, 10}}, false}, // fast, then a window of trickle
      {{{30s, 30'720}}, true},                        // exactly 1 KB a second
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    TSlowTransferGuard guard(timeouts, t0);
    bool goesOn = true;
    for (const auto& [when, bytes] : cases[i].Reads)
      goesOn = goesOn && guard.Received(bytes, t0 + when);
    EXPECT_EQ(goesOn, cases[i].GoesOn) << "case " << i;
  }
}

namespace {
// Answers each connection with the next of its replies, as raw bytes, and closes it (a reply cut
// short is a connection that broke); keeps the head of each request.
class ScriptedServer {
public:
  explicit ScriptedServer(std::vector<std::string> replies) : FReplies(std::move(replies)) {
    FSocket = ListeningSocket(FPort);
    FThread = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    shutdown(FSocket, SHUT_RDWR); // ends a waiting accept
    FThread.join();
    close(FSocket);
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(FPort); }
  std::vector<std::string> Requests() {
    std::lock_guard guard(FLock);
    return FRequests;
  }

private:
  void Serve() {
    for (const std::string& reply : FReplies) {
      const int connection = accept(FSocket, nullptr, nullptr);
      if (connection < 0)
        return;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
          break;
        head.append(buffer, std::size_t(n));
      }
      {
        std::lock_guard guard(FLock);
        FRequests.push_back(head);
      }
      send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(connection);
    }
  }

  std::vector<std::string> FReplies;
  int FSocket = -1, FPort = 0;
  std::thread FThread;
  std::mutex FLock;
  std::vector<std::string> FRequests;
};

// An answer with the body's length; only `sent` bytes of the body go out when given.
std::string Reply(const std::string& status, const std::string& headers, const std::string& body,
                  std::optional<std::size_t> sent = std::nullopt, std::size_t length = 0) {
  return "HTTP/1.1 " + status +
         "\r\nContent-Length: " + std::to_string(length ? length : body.size()) +
         "\r\nConnection: close\r\n" + headers + "\r\n" +
         body.substr(0, sent.value_or(body.size()));
}
} // namespace

// A download names the listed version; a cut resumes only within that version, and bytes of
// another are asked for once more past the caches, then refused.
TEST(RESTClientDownload, ResumesACutWithinItsVersionAndRefusesAnother) {
  std::string content(1000, '\0'), next(1000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) {
    content[i] = char('a' + i % 26);
    next[i] = char('A' + i % 26);
  }
  const platform::TDateTime age = platform::EncodeDateTime({2026, 12, 13, 7, 0, 0, 123});
  const std::string listed = "X-Norvane-Age: 2026-12-13T07:00:00.123Z\r\n";
  const std::string other = "X-Norvane-Age: 2026-12-13T07:05:00.000Z\r\n";
  const std::string v1 = "ETag: \"v1\"\r\n" + listed, v2 = "ETag: \"v2\"\r\n" + listed;
  const std::string changed = "f.bin changed on the server during the update";
  const struct {
    const char* Case;
    std::vector<std::string> Replies;
    std::string File, Reason;
    // Text that request N carries, or (when starting with '!') does not.
    std::vector<std::pair<std::size_t, std::string>> Asked;
  } cases[] = {
      {"a cut resumes where it stopped",
       {Reply("200 OK", v1, content, 900),
        Reply("206 Partial Content", v1 + "Content-Range: bytes 900-999/1000\r\n",
              content.substr(900))},
       content,
       "",
       {{0, "GET /download?file=f.bin&age=2026-12-13T07:00:00.123Z "},
        {1, "Range: bytes=900-\r\n"},
        {1, "If-Range: \"v1\"\r\n"}}},
      {"the link still down at the first resume",
       {Reply("200 OK", v1, content, 900), "",
        Reply("206 Partial Content", v1 + "Content-Range: bytes 900-999/1000\r\n",
              content.substr(900))},
       content,
       "",
       {{2, "Range: bytes=900-\r\n"}}},
      {"a part past the size it states starts over",
       {Reply("200 OK", v1, content, 900),
        Reply("206 Partial Content", v1 + "Content-Range: bytes 900-999/950\r\n",
              content.substr(900)),
        Reply("200 OK", v1, content)},
       content,
       "",
       {{2, "!Range:"}}},
      {"a version changed meanwhile is sent whole, and taken whole",
       {Reply("200 OK", v1, content, 900), Reply("200 OK", v2, next)},
       next,
       "",
       {{1, "Range: bytes=900-"}}},
      {"a part that does not fit starts over",
       {Reply("200 OK", v1, content, 900),
        Reply("206 Partial Content", v1 + "Content-Range: bytes 0-99/1000\r\n",
              content.substr(0, 100)),
        Reply("200 OK", v1, content)},
       content,
       "",
       {{2, "!Range:"}}},
      {"another version is asked for once more past the caches",
       {Reply("200 OK", other, next), Reply("200 OK", listed, content)},
       content,
       "",
       {{0, "!Cache-Control"}, {1, "Cache-Control: no-cache\r\n"}}},
      {"another version twice is refused",
       {Reply("200 OK", other, next), Reply("200 OK", other, next)},
       "",
       changed,
       {}},
      {"a version the server no longer has", {Reply("409 Conflict", "", "{}")}, "", changed, {}},
      {"without a validator a cut is not resumed",
       {Reply("200 OK", listed, content, 900)},
       "",
       "transfer closed with 100 bytes remaining to read",
       {}},
  };
  // A link is often back a moment later: three resumes, the first after 1 s, each pause doubled.
  const TRESTClientDownload defaults("");
  EXPECT_EQ(defaults.MaxResumes, 3);
  EXPECT_EQ(defaults.ResumePause, std::chrono::seconds(1));
  for (const auto& c : cases) {
    ScriptedServer server(c.Replies);
    TempDir local;
    const auto path = local / "f.bin";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    std::string seen, reason;
    TRESTClientDownload client(server.Base());
    client.ResumePause = std::chrono::milliseconds(0);
    const bool ok = client.DownloadTo("f.bin", fd, reason,
                                      {.Seen = [&](std::string_view bytes) { seen.append(bytes); },
                                       .Restart = [&] { seen.clear(); },
                                       .Age = age});
    close(fd);
    EXPECT_EQ(ok, c.Reason.empty()) << c.Case << ": " << reason;
    if (ok) {
      EXPECT_TRUE(ReadAll(path) == c.File) << c.Case;
      EXPECT_TRUE(seen == c.File) << c.Case;
    } else {
      EXPECT_NE(reason.find(c.Reason), std::string::npos) << c.Case << ": " << reason;
    }
    const std::vector<std::string> requests = server.Requests();
    for (const auto& [index, text] : c.Asked) {
      ASSERT_LT(index, requests.size()) << c.Case;
      const bool absent = text.front() == '!';
      EXPECT_EQ(requests[index].find(absent ? text.substr(1) : text) == std::string::npos, absent)
          << c.Case << ": request " << index << " " << text << "\n"
          << requests[index];
    }
  }
}
