/*
 * Runs TFilesUpdater and TServerSource against real and scripted HTTP servers, and against squid
 * and nginx when they are installed. Each test then checks the local folder, the ages and
 * permissions written there, and what the observer heard. The fixture gives each test a central
 * and a local TempDir, a main-thread queue and a Log. Update starts an updater that reports to
 * that Log and drains the queue until its end callback has run. Most cases check that a failed or
 * cut-off fetch leaves the working copy as it was, with no partial file beside it.
 */
#include "ServerSource.h"
#include "FilesUpdater.h"

#include "Crypto.h"
#include "Environment.h"
#include "ErrorOf.h"
#include "Errors.h"
#include "FileSizeLimit.h"
#include "Installation.h"
#include "MainLoop.h"
#include "RunningFileServer.h"
#include "ServerProcess.h"
#include "TestHttpServer.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

using namespace testing_support;

namespace {
// Every callback appends under Lock, so calls from more than one thread cannot interleave.
// FileFailed stores "name: reason", the form the tests compare against.
struct Log : IUpdateObserver {
  std::mutex Lock;
  std::vector<std::string> Fetched, Failed;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> Progress;
  void FileProgress(const std::string&, std::uint64_t done, std::uint64_t total) override {
    std::lock_guard guard(Lock);
    Progress.emplace_back(done, total);
  }
  void FileFetched(const std::string& n) override {
    std::lock_guard guard(Lock);
    Fetched.push_back(n);
  }
  void FileFailed(const std::string& n, const std::string& r) override {
    std::lock_guard guard(Lock);
    Failed.push_back(n + ": " + r);
  }
};

// Central stands for the reference folder or a file server's root, and Local for the installation
// being updated. Main is handed to the updater and drained by RunMainLoopUntil until the end
// callback sets done.
struct FromServer : ::testing::Test {
  TempDir Central, Local;
  std::shared_ptr<platform::TMainThreadQueue> Main = std::make_shared<platform::TMainThreadQueue>();
  Log Observed;

  // Runs one update of module into Local from url. stderr is captured only to swallow the download
  // trace, and is then dropped.
  void Update(const std::string& url, const std::string& module, bool shared = true) {
    bool done = false;
    testing::internal::CaptureStderr(); // the download trace lines
    // The empty second argument names no central folder, so files come from url. The options hand
    // over Observed and Main.
    TFilesUpdater::New(Local.Folder(), "", url, [&] { done = true; }, {&Observed, false, {}, Main})
        ->Execute(module, shared);
    const bool completed = RunMainLoopUntil(*Main, [&] { return done; });
    testing::internal::GetCapturedStderr();
    // Fails the test when the loop stops before the end callback has set done.
    ASSERT_TRUE(completed);
  }
};

// Builds the JSON array that a /folderlist answer carries. json.size() > 1 holds once anything
// follows the opening "[", so a comma goes before every object but the first; two files give
// [{...},{...}].
std::string Listing(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string json = "[";
  for (const auto& [name, age] : files)
    json += std::string(json.size() > 1 ? "," : "") + R"({"FileName":")" + name + R"(","Age":")" +
            age + R"("})";
  return json + "]";
}
} // namespace

// Three central files, one of them in a subfolder, come down in one run. The second run finds each
// local age equal to the listed one and fetches nothing.
TEST_F(FromServer, UpdatesFromTheReferenceServerAndASecondRunFetchesNothing) {
  // Starts with a script line; the checks below expect owner_exec on this file and not on
  // central.ini.
  const auto exe = Place(Central, "Treasury.exe", "#!/bin/sh\n", Age(1));
  // The millisecond part of this age must survive the copy, as checked on the local file below.
  Place(Central, "central.ini", "ini", Age(2, 11, 999));
  Place(Central, "Relatorio\\Censo.rav", "censo", Age(3));
  // The local subfolder must exist beforehand: a missing one fails the fetch, as
  // AMissingLocalFolderFailsTheFetch shows.
  std::filesystem::create_directory(Local / "Relatorio");
  RunningFileServer server(Central.Path().string());
  Update(server.Base(), "Treasury.exe");
  EXPECT_EQ(Observed.Fetched.size(), 3u);
  EXPECT_TRUE(Observed.Failed.empty());
  EXPECT_EQ(ReadAll(Local / "Relatorio/Censo.rav"), "censo");
  EXPECT_EQ(AgeOf(Local / "central.ini"), Age(2, 11, 999));
  EXPECT_EQ(std::filesystem::status(Local / "Treasury.exe").permissions() &
                std::filesystem::perms::owner_exec,
            std::filesystem::perms::owner_exec);
  EXPECT_EQ(std::filesystem::status(Local / "central.ini").permissions() &
                std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
  Observed.Fetched.clear();
  Update(server.Base(), "Treasury.exe");
  EXPECT_TRUE(Observed.Fetched.empty());
}

// Each answer is one failed download of Treasury.exe, reported with the status line only: the
// second case's HTML body adds nothing to the reason.
TEST_F(FromServer, AFailedDownloadKeepsTheWorkingCopyAndSaysWhatTheServerAnswered) {
  const struct {
    int Status;
    const char *Body, *Reason;
  } cases[] = {
      {404, "", "HTTP/1.1 404 Not Found"},
      {404, "<html><body>No such file</body></html>", "HTTP/1.1 404 Not Found"},
      {500, "internal trouble", "HTTP/1.1 500 Internal Server Error"},
  };
  for (const auto& c : cases) {
    TestHttpServer server;
    server.Server.Get("/folderlist", [](const httplib::Request&, httplib::Response& res) {
      // Of the three entries only Treasury.exe leads to a download, so Failed holds a single line
      // per case.
      res.set_content(Listing({{"Treasury.exe", "2026-12-01T10:00:00.000Z"},
                               {"/central.ini", "2026-12-01T10:00:00.000Z"},
                               {"Relatorio/Censo.rav", "2026-12-01T10:00:00.000Z"}}),
                      "application/json");
    });
    server.Server.Get("/download", [&](const httplib::Request&, httplib::Response& res) {
      res.status = c.Status;
      // An empty Body sets no content, so the first 404 reaches the client with no body at all.
      if (*c.Body)
        res.set_content(c.Body, "text/html");
    });
    server.Start();
    // Placed anew in every case, so each case starts from the same working copy and age.
    Place(Local, "Treasury.exe", "working copy", Age(1));
    Observed.Failed.clear();
    Update(server.Base(), "Treasury.exe");
    EXPECT_EQ(Observed.Failed, std::vector<std::string>{std::string("Treasury.exe: ") + c.Reason});
    EXPECT_EQ(ReadAll(Local / "Treasury.exe"), "working copy");
    EXPECT_EQ(AgeOf(Local / "Treasury.exe"), Age(1));
    // No partial download is left beside the file.
    EXPECT_FALSE(std::filesystem::exists(Local / "Treasury.exe.norvane-part"));
    // Names with a leading separator or '/' between folders match no local name.
    EXPECT_FALSE(std::filesystem::exists(Local / "central.ini"));
  }
}

namespace {
// A server that lists the given files with the given ages and serves "new" for each.
struct ListingServer : TestHttpServer {
  explicit ListingServer(std::vector<std::pair<std::string, std::string>> files) {
    Server.Get("/folderlist", [files](const httplib::Request&, httplib::Response& res) {
      res.set_content(Listing(files), "application/json");
    });
    Server.Get("/download", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("new", "application/octet-stream");
    });
    Start();
  }
};

// Whether the file system under `folder` keeps `age` as a last-write time.
bool Keeps(const std::filesystem::path& folder, platform::TDateTime age) {
  // Writes a probe, asks SetFileAge for the age and reads the age back. Returns false when either
  // step fails, and removes the probe in both cases.
  const auto probe = folder / "probe";
  std::ofstream(probe) << "x";
  const bool kept = platform::SetFileAge(probe.string(), age) && AgeOf(probe) == age;
  std::filesystem::remove(probe);
  return kept;
}
} // namespace

// Lists three ages the disk cannot store: year 1, the last millisecond of year 9999, and the age
// taken as missing. Each fetch fails with "Age out of range" before the old copy is touched. The
// test skips on a disk that can store year 1.
TEST_F(FromServer, AnAgeTheDiskCannotKeepFailsTheFetchAndKeepsTheOldCopy) {
  const platform::TDateTime first = platform::EncodeDateTime({1, 1, 1, 0, 0, 0, 0});
  if (Keeps(Local.Path(), first))
    GTEST_SKIP() << "this file system keeps every age";
  ListingServer server({{"central.ini", "0001-01-01T00:00:00"},
                        {"gds32.dll", "9999-12-31T23:59:59.999"},
                        {"zlib1.dll", "1899-12-29T00:00:00"}}); // the missing age itself
  for (const char* name : {"central.ini", "gds32.dll", "zlib1.dll"})
    Place(Local, name, "old", Age(1));
  for (int run = 0; run < 2; ++run) { // never "fetched", so also not on the next run
    Observed.Failed.clear();
    Update(server.Base(), "", true);
    EXPECT_TRUE(Observed.Fetched.empty());
    // Exactly one failure per listed file, and no file fetched.
    ASSERT_EQ(Observed.Failed.size(), 3u);
    for (const std::string& failure : Observed.Failed)
      EXPECT_NE(failure.find(": Age out of range: this file system cannot keep "),
                std::string::npos)
          << failure;
  }
  // Every old copy keeps its content, and no partial file stays behind.
  for (const char* name : {"central.ini", "gds32.dll", "zlib1.dll"}) {
    EXPECT_EQ(ReadAll(Local / name), "old") << name;
    EXPECT_FALSE(std::filesystem::exists(Local / (std::string(name) + ".norvane-part")));
  }
}

TEST_F(FromServer, AMissingFileIsFetchedWhateverItsListedAge) {
  // The listed age may equal the age that stands for "missing": the file is still fetched.
  TempDir local(std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp");
  // Uses its own folder on /dev/shm, or on /tmp where that is absent. Skips when that disk cannot
  // store MissingAge as a last-write time.
  if (!Keeps(local.Path(), platform::MissingAge))
    GTEST_SKIP() << "no file system here keeps 1899-12-29 as a last-write time";
  // The listed age is exactly MissingAge, yet the file, absent locally, is fetched on the first
  // run.
  ListingServer server(
      std::vector<std::pair<std::string, std::string>>{{"central.ini", "1899-12-29T00:00:00"}});
  // Runs twice: after the first fetch the local age equals the listed one, so the second run
  // fetches nothing.
  for (int run = 0; run < 2; ++run) {
    bool done = false;
    Log observed;
    testing::internal::CaptureStderr();
    // The same call Update makes, but into the folder made here instead of the fixture's Local.
    TFilesUpdater::New(local.Folder(), "", server.Base(), [&] { done = true; },
                       {&observed, false, {}, Main})
        ->Execute("", true);
    ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return done; }));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(observed.Fetched,
              run == 0 ? std::vector<std::string>{"central.ini"} : std::vector<std::string>{});
    EXPECT_TRUE(observed.Failed.empty());
  }
  EXPECT_EQ(ReadAll(local / "central.ini"), "new");
  // The fetched file carries the listed age, which is MissingAge itself.
  EXPECT_EQ(AgeOf(local / "central.ini"), platform::MissingAge);
}

// A wrong path in "url" is a failed listing, said with the server's answer; nothing is touched.
TEST_F(FromServer, AnErrorAnswerToTheListingFailsItWithTheServersWords) {
  // real answers the wrong path with its own 404. scripted gives 404 bodies with and without
  // "Detail", and a 304 with no body.
  RunningFileServer real(Central.Path().string());
  TestHttpServer scripted;
  const auto record = [&](const char* path, const char* json) {
    scripted.Server.Get(path, [json](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(json, "application/json");
    });
  };
  // The reason is the status line plus ": " and Detail when present, otherwise Error: "No folder
  // x" here, "odd" for the next case.
  record("/detail/folderlist", R"({"Error":"Not Found","Status":404,"Detail":"No folder x"})");
  record("/nostatus/folderlist", R"({"Error":"odd"})");
  scripted.Server.Get("/moved/folderlist", [](const httplib::Request&, httplib::Response& res) {
    res.status = 304; // no body a listing could be read from
  });
  scripted.Start();
  // Central holds a newer central.ini, which must not reach Local through any of these listings.
  Place(Local, "central.ini", "old", Age(1));
  Place(Central, "central.ini", "new", Age(2));
  const struct {
    std::string Url, Error;
  } cases[] = {
      {real.Base() + "/wrong", "HTTP/1.1 404 Not Found: No such resource"},
      {scripted.Base() + "/detail", "HTTP/1.1 404 Not Found: No folder x"},
      {scripted.Base() + "/nostatus", "HTTP/1.1 404 Not Found: odd"},
      {scripted.Base() + "/moved", "HTTP/1.1 304 Not Modified"},
  };
  for (const auto& c : cases) {
    bool done = false;
    auto engine = TFilesUpdater::New(Local.Folder(), "", c.Url, [&] { done = true; },
                                     {&Observed, false, {}, Main});
    // A failed listing comes out of Execute itself as an exception, not through Observed.Failed.
    EXPECT_EQ(ErrorOf([&] { engine->Execute("Treasury.exe", true); }), c.Error) << c.Url;
    // Gives a posted end callback 50 ms to run; done staying false shows that none was posted.
    Main->WaitAndProcess(std::chrono::milliseconds(50));
    EXPECT_FALSE(done) << c.Url;
  }
  EXPECT_TRUE(Observed.Fetched.empty());
  EXPECT_EQ(ReadAll(Local / "central.ini"), "old");
}

TEST_F(FromServer, ADiskThatFillsUpDuringADownloadKeepsTheOldCopy) {
  // A 4 MiB download against a 1 MiB limit on file size.
  Place(Central, "Treasury.exe", std::string(4 << 20, 'n'), Age(2));
  Place(Local, "Treasury.exe", "working copy", Age(1));
  RunningFileServer server(Central.Path().string());
  {
    // The limit ends with this block, before any of the checks below.
    FileSizeLimit full(1 << 20);
    Update(server.Base(), "Treasury.exe", false);
  }
  // One failure for the one file, with the working copy still in place.
  ASSERT_EQ(Observed.Failed.size(), 1u);
  EXPECT_EQ(ReadAll(Local / "Treasury.exe"), "working copy");
  EXPECT_FALSE(std::filesystem::exists(Local / "Treasury.exe.norvane-part"));
}

TEST_F(FromServer, AMissingLocalFolderFailsTheFetch) {
  // Central has Relatorio\\Censo.rav, but Local has no Relatorio folder. The fetch fails with the
  // path-not-found reason instead of creating the folder.
  Place(Central, "Relatorio\\Censo.rav", "censo", Age(3));
  RunningFileServer server(Central.Path().string());
  Update(server.Base(), "", true);
  EXPECT_EQ(Observed.Failed,
            std::vector<std::string>{"Relatorio\\Censo.rav: The specified path was not found"});
}

namespace {
// Folders that a server running as another user may read.
void OpenUp(const std::filesystem::path& path) {
  // Mode 0777 lets any user read and write here: squid writes its logs into proxyDir, and nginx
  // writes its pid and error log into the site folder.
  std::filesystem::permissions(path, std::filesystem::perms(0777));
}
} // namespace

// Sends both requests through squid, set up from http_proxy, and finds both in squid's access log.
TEST_F(FromServer, GoesThroughTheProxyOfTheEnvironment) {
  if (!std::filesystem::exists("/usr/sbin/squid"))
    GTEST_SKIP() << "squid is not installed";
  Place(Central, "Treasury.exe", "through the proxy", Age(4));
  RunningFileServer server(Central.Path().string());
  TempDir proxyDir;
  OpenUp(proxyDir.Path());
  // The port squid is told to listen on, and the one the proxy URL names.
  const int port = ListenPort();
  // The config accepts only loopback clients, caches nothing, keeps query strings in the log, and
  // keeps every file squid writes inside proxyDir.
  std::ofstream(proxyDir / "squid.conf")
      << "http_port 127.0.0.1:" << port << "\n"
      << "acl local src 127.0.0.1/32\nhttp_access allow local\nhttp_access deny all\n"
      << "cache deny all\nshutdown_lifetime 0 seconds\nstrip_query_terms off\n"
      << "access_log stdio:" << (proxyDir / "access.log").string() << "\n"
      << "cache_log " << (proxyDir / "cache.log").string() << "\n"
      << "pid_filename " << (proxyDir / "squid.pid").string() << "\n"
      << "coredump_dir " << proxyDir.Path().string() << "\n";
  ServerProcess squid({"/usr/sbin/squid", "-N", "-f", (proxyDir / "squid.conf").string()});
  // On failure, the cache log says why squid did not start.
  ASSERT_TRUE(squid.WaitPort(port)) << ReadAll(proxyDir / "cache.log");
  const std::string proxy = "http://127.0.0.1:" + std::to_string(port);
  {
    // ctest's no_proxy would send loopback around the proxy.
    TScopedVariable httpProxy("http_proxy", proxy);
    // Both spellings of no_proxy are removed for the duration of this block only.
    TScopedVariable noProxy("no_proxy");
    TScopedVariable noProxyUpper("NO_PROXY");
    noProxy.Remove();
    noProxyUpper.Remove();
    Update(server.Base(), "Treasury.exe", false);
  }
  EXPECT_EQ(ReadAll(Local / "Treasury.exe"), "through the proxy");
  // squid writes its log as the requests end; give it a moment.
  std::string log = ReadAll(proxyDir / "access.log");
  // Polls up to 50 times, 100 ms apart, so about 5 s in all.
  for (int i = 0; i < 50 && log.find("/download") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log = ReadAll(proxyDir / "access.log");
  }
  // The listing request passed through the proxy with its query intact, and the download check
  // below does the same.
  EXPECT_NE(log.find("/folderlist?folder=%5C&mask=*.*&recursive="), std::string::npos) << log;
  EXPECT_NE(log.find("/download?file=Treasury.exe"), std::string::npos) << log;
}

// nginx serves listing.json at /folderlist, and serves the file named by /download's file argument
// from files/.
TEST_F(FromServer, UpdatesFromAStaticSiteOfAnotherServer) {
  if (!std::filesystem::exists("/usr/sbin/nginx"))
    GTEST_SKIP() << "nginx is not installed";
  TempDir site;
  OpenUp(site.Path());
  std::filesystem::create_directories(site / "files");
  std::filesystem::create_directories(site / "temp");
  OpenUp(site / "files");
  std::ofstream(site / "files/Treasury.exe") << "from nginx";
  std::ofstream(site / "files/central.ini") << "ini from nginx";
  // The listing gives one age with a Z and one with an offset.
  std::ofstream(site / "listing.json") << Listing(
      {{"Treasury.exe", "2026-12-01T10:00:00.250Z"}, {"central.ini", "2026-12-01T09:00:00-03:00"}});
  const int port = ListenPort();
  const std::string dir = site.Path().string();
  // Everything nginx writes goes under the site folder, so it runs without a system pid file or
  // system temp folders.
  std::ofstream(site / "nginx.conf")
      << "daemon off; master_process off; pid " << dir << "/nginx.pid;\n"
      << "error_log " << dir << "/error.log;\nevents {}\nhttp {\n access_log off;\n"
      << " client_body_temp_path " << dir << "/temp; proxy_temp_path " << dir << "/temp;\n"
      << " fastcgi_temp_path " << dir << "/temp; uwsgi_temp_path " << dir << "/temp;\n"
      << " scgi_temp_path " << dir << "/temp;\n"
      << " server {\n  listen 127.0.0.1:" << port << ";\n"
      << "  location = /folderlist { default_type application/json; alias " << dir
      << "/listing.json; }\n"
      << "  location = /download { root " << dir << "/files; rewrite ^ /$arg_file break; }\n"
      << " }\n}\n";
  ServerProcess nginx({"/usr/sbin/nginx", "-c", (site / "nginx.conf").string()});
  ASSERT_TRUE(nginx.WaitPort(port)) << ReadAll(site / "error.log");
  Update("127.0.0.1:" + std::to_string(port), "Treasury.exe");
  // Failed.front() is read only when the check fails, so an empty list is never touched.
  EXPECT_TRUE(Observed.Failed.empty()) << Observed.Failed.front();
  EXPECT_EQ(ReadAll(Local / "Treasury.exe"), "from nginx");
  // The .250Z fraction comes through as 250 ms.
  EXPECT_EQ(AgeOf(Local / "Treasury.exe"), platform::EncodeDateTime({2026, 12, 1, 10, 0, 0, 250}));
  // 09:00 at -03:00 is expected here as 12:00.
  EXPECT_EQ(AgeOf(Local / "central.ini"), platform::EncodeDateTime({2026, 12, 1, 12, 0, 0, 0}));
}

// The last listing is kept beside the installation and asked for with its tag: reused on 304,
// replaced on 200, and a kept file that is cut short, altered or kept for another server is
// ignored (a plain request); a listing changed between two runs is always the one used. A
// server without tags is asked as ever.
TEST_F(FromServer, KeepsTheLastListingAndAsksOnlyWhetherItChanged) {
  // lock guards age, tag, tags and asked, which both the test body and the server's handlers read
  // and change.
  std::mutex lock;
  std::string age = "2026-12-01T10:00:00.000Z", tag = "\"v1\"";
  bool tags = true;
  std::vector<std::string> asked; // If-None-Match of each listing request
  TestHttpServer server;
  // With tags on, a matching If-None-Match gets a bare 304 carrying the tag. Any other request
  // gets the listing, plus the current tag when tags are on.
  server.Server.Get("/folderlist", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard guard(lock);
    asked.push_back(req.get_header_value("If-None-Match"));
    if (tags && req.get_header_value("If-None-Match") == tag) {
      res.status = 304;
      res.set_header("ETag", tag);
      return;
    }
    if (tags)
      res.set_header("ETag", tag);
    res.set_content(Listing({{"Treasury.exe", age}}), "application/json");
  });
  server.Server.Get("/download", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard guard(lock);
    // The body names the listed age, so each fetched copy shows which listing it came from.
    res.set_content("program of " + age, "application/octet-stream");
  });
  server.Start();
  // Collects the kept listings: entries in Local whose names start with the kept-listing prefix.
  const auto kept = [&] {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(Local.Path()))
      if (entry.path().filename().string().starts_with("norvane-listing-"))
        found.push_back(entry.path());
    return found;
  };
  // One update of Treasury.exe. Returns the If-None-Match of the last listing request and the
  // number of files fetched.
  const auto run = [&] {
    Observed.Fetched.clear();
    Update(server.Base(), "Treasury.exe", false);
    std::lock_guard guard(lock);
    return std::pair{asked.back(), Observed.Fetched.size()};
  };

  EXPECT_EQ(run(), std::pair(std::string(), std::size_t(1))); // nothing kept yet
  ASSERT_EQ(kept().size(), 1u);
  EXPECT_EQ(run(), std::pair(std::string("\"v1\""), std::size_t(0))); // 304: the kept one
  EXPECT_EQ(ReadAll(Local / "Treasury.exe"), "program of 2026-12-01T10:00:00.000Z");

  // Changed between two runs: a 200 with a new tag, used and kept.
  {
    std::lock_guard guard(lock);
    age = "2026-12-02T10:00:00.000Z";
    tag = "\"v2\"";
  }
  // Still asks with v1; the server answers 200 with v2 and the new age, so Treasury.exe is fetched
  // again.
  EXPECT_EQ(run(), std::pair(std::string("\"v1\""), std::size_t(1)));
  EXPECT_EQ(ReadAll(Local / "Treasury.exe"), "program of 2026-12-02T10:00:00.000Z");
  // The new tag is now the one kept and sent.
  EXPECT_EQ(run(), std::pair(std::string("\"v2\""), std::size_t(0)));

  // A kept file that cannot be trusted is never used: the request is a plain one.
  const std::filesystem::path file = kept().at(0);
  const std::string good = ReadAll(file);
  const std::string foreign = [&] {
    std::string text = good;
    // url is the start of the second line. "/other" goes in before its "/folderlist", so the file
    // names another listing URL.
    const std::size_t url = text.find('\n') + 1;
    text.insert(text.find("/folderlist", url), "/other");
    return text;
  }();
  // Retagged, with a check made anew: only one well-formed quoted tag is ever sent.
  const auto retagged = [&](const std::string& etag) {
    // Splits off the first four lines; in is left holding the body.
    std::string_view in = good;
    std::string lines[4];
    for (auto& line : lines) {
      line = in.substr(0, in.find('\n'));
      in.remove_prefix(line.size() + 1);
    }
    // The check covers the URL line, "\n", the tag, "\n" and the body. The lines are then joined
    // with the new check in place of the old one.
    platform::TSha256 check;
    for (const std::string_view part : {std::string_view(lines[1]), std::string_view("\n"),
                                        std::string_view(etag), std::string_view("\n"), in})
      check.Update(part);
    return lines[0] + "\n" + lines[1] + "\n" + etag + "\n" + platform::HexOf(check.Final()) + "\n" +
           std::string(in);
  };
  // Rebuilding with the tag already kept gives the very same bytes, so retagged follows the
  // client's layout.
  EXPECT_EQ(retagged("\"v2\""), good); // made as the client makes it
  // The bad files are: one cut 3 bytes short, one with a trailing space, one with another URL, and
  // the first line alone. The rest carry tags that are a wildcard, unquoted, a list of two, a weak
  // wildcard, or hold a quote inside.
  for (const std::string& bad :
       {good.substr(0, good.size() - 3), good + " ", foreign,
        std::string("norvane-kept-listing 1\n"), retagged("*"), retagged("v2"),
        retagged("\"v1\", \"v2\""), retagged("W/*"), retagged("\"v\"2\"")}) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bad;
    // Each bad file is ignored: no If-None-Match is sent, and Treasury.exe, already current, is
    // not fetched.
    EXPECT_EQ(run(), std::pair(std::string(), std::size_t(0))) << bad.substr(0, 80);
    EXPECT_EQ(ReadAll(file), good); // replaced by the 200
  }

  // A server that gives no tags: asked as ever, and nothing new is kept.
  {
    std::lock_guard guard(lock);
    tags = false;
  }
  // The kept file is removed first, so kept() can show that a tagless answer keeps none.
  std::filesystem::remove(file);
  EXPECT_EQ(run(), std::pair(std::string(), std::size_t(0)));
  EXPECT_TRUE(kept().empty());
}

namespace {
// A server whose download never ends: a chunked body of zeros, as long as the client reads.
struct EndlessServer : TestHttpServer {
  // Bytes offered to the client so far, read after the client has given up.
  std::atomic<std::uint64_t> Sent{0};
  EndlessServer() {
    Server.Get("/download", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [this](size_t, httplib::DataSink& sink) {
                                         // Each call writes 64 KiB of zeros, and the body ends
                                         // only when a write fails.
                                         static const std::string zeros(1 << 16, '\0');
                                         Sent += zeros.size();
                                         return sink.write(zeros.data(), zeros.size());
                                       });
    });
    Start();
  }
};
} // namespace

// Two cut-offs of an endless body: one past the size in the signed manifest, and one, with nothing
// signed, past a limit well under a 560 MiB disk.
TEST_F(FromServer, ADownloadLongerThanTheFileCanBeIsCutOffAndLeavesNothing) {
  EndlessServer server;
  Place(Local, "Treasury.exe", "working copy", Age(1));
  // Signed at 11 bytes: the twelfth ends it.
  TFetch fetch{"Treasury.exe", "Treasury.exe", Age(2), TManifestFile{"Treasury.exe", 11, {}}};
  // The manifest mismatch is thrown from UpdateFile, and the working copy is kept with no partial
  // file.
  EXPECT_EQ(ErrorOf([&] { TServerSource(Local.Folder(), server.Base()).UpdateFile(fetch); }),
            "Treasury.exe does not match the signed manifest");
  EXPECT_EQ(ReadAll(Local / "Treasury.exe"), "working copy");
  EXPECT_FALSE(std::filesystem::exists(Local / "Treasury.exe.norvane-part"));
  // No length said and none signed: it stops short of filling the disk (a small one here).
  if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0)
    GTEST_SKIP() << "needs root for a small disk of its own";
  // A tmpfs of its own in a private mount namespace, which needs root; otherwise the rest of the
  // test is skipped.
  TempDir small;
  // Makes every mount private first, so the tmpfs below is not propagated outside this namespace.
  ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  ASSERT_EQ(mount("tmpfs", small.Path().c_str(), "tmpfs", 0, "size=560m"), 0);
  // Before the folder goes, whatever ends the test.
  struct Unmount {
    const std::filesystem::path& Folder;
    // MNT_DETACH detaches the tmpfs even while something under the folder is still open.
    ~Unmount() { umount2(Folder.c_str(), MNT_DETACH); }
  } const unmount{small.Path()};
  Place(small, "Treasury.exe", "working copy", Age(1));
  // With the signed entry dropped, no size is known before the body arrives.
  fetch.Signed.reset();
  const std::string said =
      ErrorOf([&] { TServerSource(small.Folder(), server.Base()).UpdateFile(fetch); });
  // The error starts with the limit in MiB and says the server gave no length.
  EXPECT_EQ(said.rfind("Treasury.exe: the server sent more than 4", 0), 0u) << said;
  EXPECT_NE(said.find("MiB without saying how much"), std::string::npos) << said;
  EXPECT_EQ(ReadAll(small / "Treasury.exe"), "working copy");
  EXPECT_FALSE(std::filesystem::exists(small / "Treasury.exe.norvane-part"));
  // The client stopped after well under 200 MiB, far from filling the 560 MiB disk.
  EXPECT_LT(server.Sent.load(), std::uint64_t(200) << 20);
}

// The panel's bar follows a fetch's bytes from the folder and from the server alike, and hears
// the whole size once it is whole.
TEST_F(FromServer, AFetchTellsHowManyBytesOfHowManyHaveArrived) {
  // 24 MiB, copied once from the central folder with an empty URL, and once from the server with
  // an empty folder.
  const std::uint64_t size = 24u << 20;
  Place(Central, "Treasury.exe", std::string(size, 'x'), Age(2));
  RunningFileServer server(Central.Path().string());
  for (const bool fromServer : {false, true}) {
    // Removed each round, so the file is missing and always fetched.
    std::filesystem::remove(Local / "Treasury.exe");
    Observed.Progress.clear();
    bool done = false;
    TFilesUpdater::New(Local.Folder(), fromServer ? "" : Central.Folder(),
                       fromServer ? server.Base() : "", [&] { done = true; },
                       {&Observed, false, {}, Main})
        ->Execute("Treasury.exe", false);
    ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return done; }));
    ASSERT_FALSE(Observed.Progress.empty()) << fromServer;
    // The last report has done equal to total, both the full size.
    EXPECT_EQ(Observed.Progress.back(), std::make_pair(size, size)) << fromServer;
    // Pairs compare done first, so sorted reports mean done never goes down.
    EXPECT_TRUE(std::is_sorted(Observed.Progress.begin(), Observed.Progress.end())) << fromServer;
  }
}
