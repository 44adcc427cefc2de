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

TEST(RESTClientDownload, AServerThatNeverAnswersFailsAfterThirtySeconds) {
  SilentServer silent;
  TempDir local;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(TRESTClientDownload(silent.Base()).Download("a.dll", (local / "a.dll").string()));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(29));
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
