// The real norvane-fileserver on loopback, tried as an attacker and as a busy morning would.
#include "Norvane.RESTClient.FileList.h"

#include "GzipText.h"
#include "Installation.h"
#include "Iso8601.h"
#include "NetworkNamespace.h"
#include "ServerProcess.h"
#include "TestHttpServer.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <map>
#include <poll.h>
#include <regex>
#include <set>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {
// Started as root, the server runs as nobody: the folders it serves must let that account in.
void ShareWithServerAccount(const fs::path& root) {
  if (geteuid() != 0)
    return;
  std::error_code ignored;
  fs::permissions(root,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  ignored);
  for (fs::path folder = root.parent_path(); folder != folder.root_path();
       folder = folder.parent_path())
    fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add, ignored);
}

// norvane-fileserver with the given arguments, on a port the system chooses unless told.
class FileServerProcess : public ServerProcess {
public:
  explicit FileServerProcess(std::vector<std::string> args, bool withPort = true,
                             rlim_t fileLimit = 0)
      : ServerProcess(Command(std::move(args), withPort), fileLimit) {}
  bool WaitReady() {
    const auto port = WaitServing(std::chrono::seconds(5));
    FPort = port.value_or(0);
    return port.has_value();
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(FPort); }
  int Port() const { return FPort; }

private:
  static std::vector<std::string> Command(std::vector<std::string> args, bool withPort) {
    if (withPort)
      args.insert(args.end(), {"--listen", "127.0.0.1:0"});
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == "--root")
        ShareWithServerAccount(args[i + 1]);
    args.insert(args.begin(), NORVANE_FILESERVER);
    return args;
  }
  int FPort = 0;
};

// A raw connection, from a loopback address of its own when asked (127.0.0.2 and up).
class Client {
public:
  explicit Client(int port, const std::string& from = "") {
    FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!from.empty()) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, from.c_str(), &local.sin_addr);
      bind(FSocket, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    Connected = connect(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { close(FSocket); }
  bool Send(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = send(FSocket, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0)
        return false;
      data.remove_prefix(std::size_t(n));
    }
    return true;
  }
  // Everything until the server closes or `limit` passes.
  std::string Receive(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[65536];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{FSocket, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0)
        continue;
      const ssize_t n = recv(FSocket, buffer, sizeof buffer, 0);
      if (n <= 0)
        break;
      text.append(buffer, std::size_t(n));
    }
    return text;
  }
  // True once some of the answer has come, none of it read.
  bool Answered() {
    pollfd p{FSocket, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }
  // True when the server has closed the connection.
  bool Closed() {
    pollfd p{FSocket, POLLIN, 0};
    char c;
    return poll(&p, 1, 0) > 0 && recv(FSocket, &c, 1, MSG_PEEK) == 0;
  }
  bool Connected = false;

private:
  int FSocket = -1;
};

// How often the log holds `text`.
int Count(const std::string& log, const std::string& text) {
  int count = 0;
  for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
    ++count;
  return count;
}

// `folders` folders of `files` files each below `root`.
void MakeTree(const TempDir& root, int folders, int files) {
  for (int f = 0; f < folders; ++f) {
    const fs::path folder = root / ("Folder" + std::to_string(f));
    fs::create_directories(folder);
    for (int i = 0; i < files; ++i)
      std::ofstream(folder / ("File" + std::to_string(i) + ".dll")) << "x";
  }
}

std::optional<std::string> Download(const std::string& base, const std::string& name,
                                    const TempDir& into) {
  const auto target = into / "fetched";
  std::string reason;
  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool ok = TRESTClientDownload(base).DownloadTo(name, fd, reason);
  close(fd);
  return ok ? std::optional<std::string>(ReadAll(target)) : std::nullopt;
}

} // namespace

TEST(FileServerBinary, ALinkSwappedInDuringRequestsNeverLeadsOut) {
  TempDir root, outside, local;
  root.Write("real/data.txt", "inside");
  outside.Write("data.txt", "secret");
  outside.Write("secret-name.txt", "secret");
  fs::create_directory_symlink(outside.Path(), root / "evil");
  FileServerProcess server({"--root", root.Path().string(), "--cache-seconds", "0"});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    const int dir = open(root.Path().c_str(), O_RDONLY | O_DIRECTORY);
    while (!done)
      syscall(SYS_renameat2, dir, "real", dir, "evil", RENAME_EXCHANGE);
    close(dir);
  });
  int inside = 0;
  for (int i = 0; i < 300; ++i) {
    const auto body = Download(server.Base(), "real\\data.txt", local);
    ASSERT_NE(body, std::optional<std::string>("secret")) << "request " << i;
    inside += body == std::optional<std::string>("inside");
  }
  for (int i = 0; i < 50; ++i) {
    TRESTClientFileList listing(server.Base());
    listing.Execute("\\", "*.*", true);
    for (int k = 0; k < listing.Count(); ++k)
      ASSERT_EQ(listing.Items(k)->FileName().find("secret"), std::string::npos);
  }
  done = true;
  swapper.join();
  EXPECT_GT(inside, 0); // the real folder was served whenever it was in place
}

TEST(FileServerBinary, PipesAndOtherNonFilesAreNotFoundAndHoldNoWorker) {
  TempDir root, local;
  root.Write("central.ini", "ini");
  ASSERT_EQ(mkfifo((root / "pipe.dll").c_str(), 0644), 0);
  FileServerProcess server({"--root", root.Path().string()});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  std::vector<std::thread> clients;
  std::atomic<int> notFound{0};
  for (int i = 0; i < 16; ++i)
    clients.emplace_back(
        [&] { notFound += !Download(server.Base(), "pipe.dll", local).has_value(); });
  for (auto& c : clients)
    c.join();
  EXPECT_EQ(notFound, 16);
  EXPECT_EQ(Download(server.Base(), "central.ini", local), std::optional<std::string>("ini"));
}

TEST(FileServerBinary, SlowClientsHoldNobodyBackAndAreCutOffAtTheHeaderDeadline) {
  TempDir root;
  root.Write("central.ini", "ini");
  FileServerProcess server(
      {"--root", root.Path().string(), "--header-seconds", "1", "--max-per-address", "32"});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  // The client's library loads on its first request: not in one of the timed ones below.
  ASSERT_TRUE(TRESTClientFileList(server.Base()).Execute("\\", "*.*", true));
  // 200 slow clients, each from an address of its own, sending a header line now and then.
  std::vector<std::unique_ptr<Client>> slow;
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<Client>(server.Port(), "127.0.1." + std::to_string(i + 1)));
    ASSERT_TRUE(slow.back()->Connected);
    slow.back()->Send("GET /folderlist HTTP/1.1\r\n");
  }
  for (int round = 0; round < 3; ++round) {
    for (auto& c : slow)
      c->Send("X-Slow: " + std::to_string(round) + "\r\n");
    const auto started = std::chrono::steady_clock::now();
    TRESTClientFileList listing(server.Base());
    EXPECT_TRUE(listing.Execute("\\", "*.*", true));
    EXPECT_EQ(listing.Count(), 1);
    // Half the deadline: a server the slow ones held would answer only once they are cut off.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  // Past the deadline for the whole header, however steadily the lines came.
  const auto closed = [](const std::vector<std::unique_ptr<Client>>& clients) {
    int count = 0;
    for (auto& c : clients)
      count += c->Closed();
    return count;
  };
  EXPECT_TRUE(WaitFor(std::chrono::seconds(5), [&] { return closed(slow) == 200; }))
      << closed(slow) << " of 200 closed";
  // Many connections from one address: beyond the cap they are refused, the others still served.
  // At the default header deadline: none of the admitted ones is cut off while they are counted.
  FileServerProcess capped({"--root", root.Path().string(), "--max-per-address", "32"});
  ASSERT_TRUE(capped.WaitReady()) << capped.Log();
  std::vector<std::unique_ptr<Client>> greedy;
  for (int i = 0; i < 40; ++i)
    greedy.push_back(std::make_unique<Client>(capped.Port(), "127.0.2.1"));
  WaitFor(std::chrono::milliseconds(1500), [&] { return closed(greedy) >= 40 - 32; });
  EXPECT_EQ(closed(greedy), 40 - 32) << capped.Log();
  // A flood of refusals is one line, not one a connection.
  const std::string log = capped.Log();
  const auto said = log.find("refused connections beyond the limits: 1 since the last such line, "
                             "the last from 127.0.2.1");
  EXPECT_NE(said, std::string::npos) << log;
  EXPECT_EQ(log.find("refused connections", said + 1), std::string::npos) << log;
  TRESTClientFileList other(capped.Base());
  EXPECT_TRUE(other.Execute("\\", "*.*", true));
  // And it stops at once when told to, whoever is connected.
  kill(capped.Pid(), SIGTERM);
  EXPECT_EQ(capped.WaitExit(std::chrono::seconds(2)), 0);
}

TEST(FileServerBinary, HugeHeadersBodiesAndRangesCostNoMemory) {
  TempDir root;
  root.Write("big.bin", std::string(8 << 20, 'b'));
  FileServerProcess server({"--root", root.Path().string()});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  const long before = server.PeakKiB();
  {
    Client headers(server.Port());
    headers.Send("GET /folderlist HTTP/1.1\r\nHost: x\r\n");
    const std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
    for (int i = 0; i < 2000 && headers.Send(line); ++i) {
    }
    EXPECT_NE(headers.Receive().find("HTTP/1.1 431"), std::string::npos);
  }
  {
    Client body(server.Port());
    // Refused on its header: the body is never read, and the connection ends.
    body.Send("POST /folderlist HTTP/1.1\r\nHost: x\r\nContent-Length: 838860800\r\n\r\n");
    EXPECT_NE(body.Receive().find("HTTP/1.1 413"), std::string::npos);
    EXPECT_TRUE(body.Closed() || !body.Send(std::string(1 << 20, 'p')));
  }
  {
    Client ranges(server.Port());
    std::string range = "bytes=0-";
    for (int i = 0; i < 700; ++i)
      range += ",0-" + std::to_string((8 << 20) - 1);
    ranges.Send("GET /download?file=big.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\nRange: " +
                range + "\r\n\r\n");
    const std::string answer = ranges.Receive();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_LT(answer.size(), std::size_t(9 << 20)); // the file once, not 700 times
  }
  EXPECT_LT(server.PeakKiB() - before, 32 * 1024);
}

TEST(FileServerBinary, ANameThatIsNotUtf8IsLeftOutAndLoggedOnce) {
  TempDir root;
  root.Write("central.ini", "ini");
  root.Write("caf\xe9.rav", "latin-1");
  root.Write("Censo.rav", "a");
  root.Write("CENSO.rav", "b");
  FileServerProcess server({"--root", root.Path().string(), "--cache-seconds", "0"});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  for (int i = 0; i < 3; ++i) {
    TRESTClientFileList listing(server.Base());
    EXPECT_TRUE(listing.Execute("\\", "*.*", true));
    EXPECT_EQ(listing.Count(), 3);
  }
  Client raw(server.Port());
  raw.Send("GET /folderlist?folder=%5C&mask=*.*&recursive= HTTP/1.1\r\nHost: x\r\n"
           "Connection: close\r\n\r\n");
  const std::string answer = raw.Receive();
  EXPECT_EQ(answer.find("EXCEPTION"), std::string::npos);
  EXPECT_EQ(answer.find("json"), answer.find("json; charset")); // no parser's words
  const std::string log = server.Log();
  const std::string warning =
      "left out of listings, its name is not UTF-8: " + root.Path().string() + "/caf\\xE9.rav";
  const auto first = log.find(warning);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << log;
  // Names that differ only in case stop every update: the server says so at start, naming both.
  EXPECT_NE(log.find("names that differ only in letter case stop every update: "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Censo.rav and CENSO.rav") + log.find("CENSO.rav and Censo.rav") + 1, 0u);
}

TEST(FileServerBinary, AFloodOfListingsFailsItsSenderAndNotTheListingTheCacheHolds) {
  TempDir root;
  MakeTree(root, 40, 1000);
  FileServerProcess server({"--root", root.Path().string(), "--cache-seconds", "0.2"});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  TRESTClientFileList launcher(server.Base());
  ASSERT_TRUE(launcher.Execute("\\", "*.*", true));
  std::this_thread::sleep_for(std::chrono::milliseconds(300)); // expired, still held
  // One address asks for a hundred listings nobody else wants.
  std::vector<std::unique_ptr<Client>> flood;
  for (int i = 0; i < 100; ++i) {
    flood.push_back(std::make_unique<Client>(server.Port(), "127.0.2.1"));
    flood.back()->Send("GET /folderlist?folder=%5C&mask=*" + std::to_string(i) +
                       "*&recursive= HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  }
  TRESTClientFileList again(server.Base());
  EXPECT_TRUE(again.Execute("\\", "*.*", true)) << again.Error().Status();
  EXPECT_EQ(again.Count(), launcher.Count());
  int refused = 0;
  for (auto& c : flood)
    refused += c->Receive(std::chrono::seconds(30)).rfind("HTTP/1.1 503", 0) == 0;
  EXPECT_GT(refused, 0);
}

TEST(FileServerBinary, HeadIsAnsweredWhereverGetIs) {
  TempDir root;
  root.Write("central.ini", "ini");
  FileServerProcess server({"--root", root.Path().string()});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  const struct {
    const char* target;
    const char* status;
  } cases[] = {
      {"/download?file=CENTRAL.INI", "HTTP/1.1 200"},
      {"/folderlist?folder=%5C&mask=*.*&recursive=", "HTTP/1.1 200"},
      {"/download?file=missing.dll", "HTTP/1.1 404"},
  };
  for (const auto& c : cases) {
    // The GET behind it on the same connection is read whole: HEAD's answer had no body.
    Client client(server.Port());
    client.Send(std::string("HEAD ") + c.target + " HTTP/1.1\r\nHost: x\r\n\r\nGET " + c.target +
                " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string answer = client.Receive();
    const std::size_t headEnd = answer.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << c.target;
    const std::string head = answer.substr(0, headEnd), get = answer.substr(headEnd + 4);
    EXPECT_EQ(head.rfind(c.status, 0), 0u) << head;
    EXPECT_EQ(get.rfind(c.status, 0), 0u) << c.target << ": " << get.substr(0, 200);
    const std::size_t getEnd = get.find("\r\n\r\n");
    ASSERT_NE(getEnd, std::string::npos) << c.target;
    std::smatch length;
    ASSERT_TRUE(std::regex_search(head, length, std::regex("Content-Length: (\\d+)"))) << head;
    EXPECT_EQ(std::stoul(length[1]), get.size() - getEnd - 4) << c.target;
  }
  Client other(server.Port());
  other.Send("DELETE /download?file=central.ini HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string refused = other.Receive();
  EXPECT_EQ(refused.rfind("HTTP/1.1 405", 0), 0u) << refused;
  EXPECT_NE(refused.find("Allow: GET, HEAD\r\n"), std::string::npos) << refused;
}

TEST(FileServerBinary, LogsEachRequestOnOneLine) {
  TempDir root;
  root.Write("central.ini", "ini");
  FileServerProcess server({"--root", root.Path().string()});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  TempDir local;
  ASSERT_TRUE(Download(server.Base(), "central.ini", local));
  // time, client, method, target, status, bytes, duration; written once the answer has gone out
  const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1 GET )"
                        R"(/download\?file=central\.ini 200 3 \d+\.\dms)");
  EXPECT_TRUE(WaitFor(std::chrono::seconds(5), [&] {
    return std::regex_search(server.Log(), line);
  })) << server.Log();
}

TEST(FileServerBinary, TheCommandLineIsChecked) {
  TempDir root;
  root.Write("central.ini", "ini");
  const struct {
    std::vector<std::string> Args;
    const char* Says;
  } cases[] = {
      {{"--root", root.Path().string(), "--listen", "127.0.0.1:abc"}, "--listen wants HOST:PORT"},
      {{"--root", root.Path().string(), "--listen", "127.0.0.1:99999"}, "--listen wants HOST:PORT"},
      {{"--root", root.Path().string(), "--listen", "8080"}, "--listen wants HOST:PORT"},
      {{"--root", (root / "central.ini").string()}, "is not a folder"},
      {{"--listen", "127.0.0.1:0"}, "--root is required"},
      {{"--root", root.Path().string(), "--cache-seconds", "-1"}, "--cache-seconds wants"},
      {{"--root", root.Path().string(), "--cache-seconds", "0.2500"}, "--cache-seconds wants"},
      {{"--root", root.Path().string(), "--cache-seconds", "1."}, "--cache-seconds wants"},
      {{"--root", root.Path().string(), "--cache-seconds", "3600.5"}, "--cache-seconds wants"},
      {{"--root", root.Path().string(), "--header-seconds", "0.5"}, "--header-seconds wants"},
      {{"--root", root.Path().string(), "--bogus", "1"}, "unknown argument --bogus"},
      {{"--root"}, "--root needs a value"},
  };
  for (const auto& c : cases) {
    FileServerProcess server(c.Args, false);
    EXPECT_EQ(server.WaitExit(std::chrono::seconds(5)), 64) << c.Says;
    EXPECT_NE(server.Log().find(c.Says), std::string::npos) << server.Log();
  }
  // An administrator asking how to call it is answered, not refused.
  FileServerProcess help({"--help"}, false);
  EXPECT_EQ(help.WaitExit(std::chrono::seconds(5)), 0);
  EXPECT_EQ(help.Log().find("usage: norvane-fileserver --root DIR"), 0u) << help.Log();
  // The whole file system as the root works like any folder.
  FileServerProcess whole({"--root", "/"});
  ASSERT_TRUE(whole.WaitReady()) << whole.Log();
  TempDir local;
  EXPECT_EQ(Download(whole.Base(), "etc\\hostname", local),
            std::optional<std::string>(ReadAll("/etc/hostname")));
  EXPECT_EQ(Download(whole.Base(), root.Path().string().substr(1) + "\\central.ini", local),
            std::optional<std::string>("ini"));
  kill(whole.Pid(), SIGTERM);
  EXPECT_EQ(whole.WaitExit(std::chrono::seconds(3)), 0);
}

TEST(FileServerBinary, GivesTheListingGzippedToClientsThatTakeIt) {
  TempDir root;
  for (int i = 0; i < 200; ++i)
    root.Write("Relatorio/Ficha" + std::to_string(i) + ".rav", "x");
  FileServerProcess server({"--root", root.Path().string()});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  httplib::Client client(server.Base());
  client.set_decompress(false); // the bytes as they travel
  const char* listing = "/folderlist?folder=%5C&mask=*.*&recursive=";
  const auto plain = client.Get(listing);
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->status, 200);
  const struct {
    const char* AcceptEncoding;
    bool Gzip;
  } cases[] = {
      {"gzip", true},
      {"gzip, deflate, br, zstd", true},
      {"GZIP;q=0.5", true},
      {"x-gzip", true},
      {"*", true},
      {"", false},
      {"identity", false},
      {"deflate", false},
      {"gzip;q=0", false},
      {"*, gzip;q=0.0", false},
      {"br;q=1, gzip ; q=0.000", false},
  };
  for (const auto& c : cases) {
    const auto answer = client.Get(listing, {{"Accept-Encoding", c.AcceptEncoding}});
    ASSERT_TRUE(answer) << c.AcceptEncoding;
    EXPECT_EQ(answer->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_EQ(answer->get_header_value("Content-Encoding"), c.Gzip ? "gzip" : "")
        << c.AcceptEncoding;
    const std::optional<std::string> text =
        c.Gzip ? GunzipText(answer->body) : std::optional<std::string>(answer->body);
    EXPECT_TRUE(text && *text == plain->body) << c.AcceptEncoding; // not the whole listing
    if (c.Gzip) {
      EXPECT_LT(answer->body.size() * 4, plain->body.size());
    }
  }
  // What the launcher reads is the same listing either way.
  TRESTClientFileList launcher(server.Base());
  ASSERT_TRUE(launcher.Execute("\\", "*.*", true));
  EXPECT_EQ(launcher.Count(), 200);
}

TEST(FileServerBinary, AListingBuildHoldsUpNoDownloadAndAliasesShareOneBuild) {
  TempDir root;
  root.Write("central.ini", "ini");
  MakeTree(root, 40, 1000);
  // One I/O thread: a build on it would hold every other request.
  FileServerProcess server(
      {"--root", root.Path().string(), "--threads", "1", "--cache-seconds", "60"});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  ASSERT_TRUE(WaitFor(std::chrono::seconds(60),
                      [&] { return Count(server.Log(), "built the listing") >= 1; })) // the warm-up
      << server.Log();
  // Sixteen spellings of one listing: one build for all of them, and the same answer.
  const char* aliases[] = {"folder=.%5C&mask=**.dll",   "folder=.%5C.%5C&mask=***.dll",
                           "folder=%5C.%5C&mask=*.DLL", "folder=&mask=*.dll",
                           "folder=.&mask=*.Dll",       "folder=%5C&mask=**.DLL",
                           "folder=.%2F&mask=*.dll",    "folder=.%5C.%5C.%5C&mask=**.dll"};
  std::vector<std::unique_ptr<Client>> flood;
  for (int round = 0; round < 2; ++round)
    for (const char* alias : aliases) {
      flood.push_back(std::make_unique<Client>(server.Port()));
      flood.back()->Send(std::string("GET /folderlist?") + alias +
                         "&recursive= HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    }
  std::set<std::string> bodies;
  for (auto& c : flood) {
    const std::string answer = c->Receive(std::chrono::seconds(60)); // until it closes
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
    bodies.insert(answer.substr(answer.find("\r\n\r\n")));
  }
  EXPECT_EQ(bodies.size(), 1u);
  EXPECT_EQ(Count(server.Log(), "built the listing"), 2) << server.Log(); // the warm-up's + one
  // A fresh build of another listing does not hold up a download on the same thread.
  Client listing(server.Port());
  listing.Send("GET /folderlist?folder=Folder1&mask=*&recursive= HTTP/1.1\r\nHost: x\r\n"
               "Connection: close\r\n\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  TempDir local;
  ASSERT_EQ(Download(server.Base(), "central.ini", local), std::optional<std::string>("ini"));
  for (int i = 0; i < 40; ++i) {
    Client other(server.Port());
    other.Send("GET /folderlist?folder=Folder" + std::to_string(i) +
               "&mask=*.dll&recursive= HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  }
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(Download(server.Base(), "central.ini", local), std::optional<std::string>("ini"));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_NE(listing.Receive().rfind("HTTP/1.1 200", 0), std::string::npos);
  // Forty builds queue on their own threads; the download waits for none of them.
  const std::string log = server.Log();
  EXPECT_LT(took, std::chrono::milliseconds(500)) << log.substr(log.size() - 2000);
}

TEST(FileServerBinary, SlowReadersOfManyAliasesShareOneListing) {
  TempDir root;
  MakeTree(root, 20, 1000);
  FileServerProcess server({"--root", root.Path().string(), "--max-per-address", "0"});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  TRESTClientFileList first(server.Base());
  ASSERT_TRUE(first.Execute("\\", "*.*", true));
  const long before = server.PeakKiB();
  // Forty readers, each with an alias of its own, who read nothing of the answer.
  std::vector<std::unique_ptr<Client>> slow;
  std::string folder = ".";
  for (int i = 0; i < 40; ++i, folder += "%5C.") {
    slow.push_back(std::make_unique<Client>(server.Port()));
    slow.back()->Send("GET /folderlist?folder=" + folder +
                      "&mask=*&recursive= HTTP/1.1\r\nHost: x\r\n\r\n");
    // Past a build apiece: its answer has begun.
    ASSERT_TRUE(WaitFor(std::chrono::seconds(30), [&] { return slow.back()->Answered(); })) << i;
  }
  // The listing is about 1.5 MiB: forty copies would be sixty. (One build's own working memory
  // is several times the listing under the sanitizers' shadow memory.)
  EXPECT_LT(server.PeakKiB() - before, 32 * 1024) << "KiB before: " << before;
}

TEST(FileServerBinary, OutOfDescriptorsAListingIs503AndNotKept) {
  TempDir root;
  std::string deep = "d";
  for (int i = 0; i < 60; ++i)
    deep += "/d";
  root.Write(deep + "/deep.dll", "x");
  root.Write("central.ini", "ini");
  // Sixty open folders on the way down need more descriptors than the process may hold.
  FileServerProcess server({"--root", root.Path().string(), "--cache-seconds", "60"}, true, 64);
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  for (int i = 0; i < 2; ++i) {
    Client raw(server.Port());
    raw.Send("GET /folderlist?folder=%5C&mask=*&recursive= HTTP/1.1\r\nHost: x\r\n"
             "Connection: close\r\n\r\n");
    const std::string answer = raw.Receive();
    EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer;
    EXPECT_NE(answer.find("short of resources"), std::string::npos) << answer;
  }
  // Built again for the second request (503 is not kept), and said so each time: the log line
  // may reach the file just after the answer reached us.
  EXPECT_TRUE(WaitFor(std::chrono::seconds(5), [&] {
    return Count(server.Log(), "a listing could not be built: Too many open files") >= 2;
  })) << server.Log();
  // What needs few descriptors is still served.
  TempDir local;
  EXPECT_EQ(Download(server.Base(), "central.ini", local), std::optional<std::string>("ini"));
}

TEST(FileServerBinary, LinksThatRepeatFoldersEndAtTheListingLimits) {
  TempDir root;
  // Eighteen levels, each with two links to the next: 2^18 paths to the file at the bottom.
  const std::string name(200, 'n');
  for (int level = 0; level < 18; ++level) {
    const fs::path folder = root / ("level" + std::to_string(level));
    fs::create_directories(folder);
    for (const char* link : {"a", "b"})
      fs::create_directory_symlink("../level" + std::to_string(level + 1),
                                   folder / (std::string(link) + name));
  }
  root.Write("level18/file.dll", "x");
  // Kept long enough for the launcher's request below to get the same answer: the walk to the
  // limit takes seconds, ten times as long under ThreadSanitizer.
  FileServerProcess server({"--root", root.Path().string(), "--cache-seconds", "600"});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  Client raw(server.Port());
  raw.Send("GET /folderlist?folder=level0&mask=*&recursive= HTTP/1.1\r\nHost: x\r\n"
           "Connection: close\r\n\r\n");
  const std::string answer = raw.Receive(std::chrono::seconds(120));
  EXPECT_EQ(answer.rfind("HTTP/1.1 500", 0), 0u) << answer.substr(0, 300);
  EXPECT_NE(answer.find("passes 1000000 names or 64 MiB"), std::string::npos);
  TRESTClientFileList launcher(server.Base());
  EXPECT_THROW(launcher.Execute("level0", "*.*", true), std::exception);
}

TEST(FileServerBinary, AnUnknownTransferCodingEndsTheConnection) {
  TempDir root;
  root.Write("central.ini", "ini");
  FileServerProcess server({"--root", root.Path().string()});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  Client raw(server.Port());
  // What follows the header would be read as a second request if the coding were ignored.
  raw.Send("GET /folderlist HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n"
           "GET /download?file=central.ini HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string answer = raw.Receive(std::chrono::seconds(2));
  EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
  EXPECT_EQ(Count(answer, "HTTP/1.1 "), 1) << answer;
  EXPECT_TRUE(raw.Closed());
}

TEST(FileServerBinary, StartedAsRootItServesOnlyWhatItsAccountMayRead) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root";
  FileServerProcess server({"--root", "/"});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  EXPECT_NE(server.Log().find("running as nobody"), std::string::npos);
  TempDir local;
  EXPECT_EQ(Download(server.Base(), "etc\\shadow", local), std::nullopt);
  EXPECT_EQ(Download(server.Base(), "etc\\hostname", local),
            std::optional<std::string>(ReadAll("/etc/hostname")));
  FileServerProcess asRoot({"--root", "/", "--user", "root"});
  EXPECT_EQ(asRoot.WaitExit(std::chrono::seconds(5)), 1);
  EXPECT_NE(asRoot.Log().find("it does not serve as root"), std::string::npos) << asRoot.Log();
}

TEST(FileServerBinary, IPv6ClientsAreCountedByTheirSlash64) {
  // A network of its own, where one machine holds a whole /64 on its loopback.
  TPrivateNetwork network; // outlives the server below
  if (geteuid() != 0 || !network.Enter())
    GTEST_SKIP() << "needs root for a network namespace";
  ASSERT_EQ(std::system("ip link set lo up && ip -6 route add local fd00:1::/64 dev lo && "
                        "sysctl -qw net.ipv6.ip_nonlocal_bind=1"),
            0);
  TempDir root;
  root.Write("central.ini", "ini");
  const int port = 18081;
  FileServerProcess server({"--root", root.Path().string(), "--listen",
                            "[::1]:" + std::to_string(port), "--max-per-address", "8"},
                           false);
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  std::vector<int> sockets;
  for (int i = 1; i <= 40; ++i) {
    const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    inet_pton(AF_INET6, ("fd00:1::" + std::to_string(i)).c_str(), &local.sin6_addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << i;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(std::uint16_t(port));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << i;
    sockets.push_back(fd);
  }
  const auto refused = [&] {
    int count = 0;
    for (const int fd : sockets) {
      pollfd p{fd, POLLIN, 0};
      char c;
      count += poll(&p, 1, 0) > 0 && recv(fd, &c, 1, MSG_PEEK) == 0;
    }
    return count;
  };
  WaitFor(std::chrono::milliseconds(1500), [&] { return refused() >= 40 - 8; });
  EXPECT_EQ(refused(), 40 - 8) << server.Log();
  for (const int fd : sockets)
    close(fd);
  EXPECT_NE(server.Log().find("the last from fd00:1::/64"), std::string::npos) << server.Log();
}

// A download address names the listed version; the answer names it back, and a client cut off
// asks for the rest of that version only.
TEST(FileServerBinary, ADownloadNamesItsVersionAndResumesByRange) {
  TempDir root;
  std::string content;
  for (int i = 0; i < 100'000; ++i)
    content += char('a' + i * 7 % 26);
  root.Write("Big.bin", content);
  root.Write("small.txt", "0123456789");
  FileServerProcess server({"--root", root.Path().string()});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  TRESTClientFileList listing(server.Base());
  ASSERT_TRUE(listing.Execute("\\", "*.*", true));
  std::map<std::string, std::string> ages;
  for (int i = 0; i < listing.Count(); ++i)
    ages[listing.Items(i)->FileName()] = DateToListedAge(listing.Items(i)->Age());
  httplib::Client client(server.Base());
  const auto whole = client.Get("/download?file=BIG.BIN&age=" + ages["Big.bin"]);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, content);
  EXPECT_EQ(whole->get_header_value("X-Norvane-Age"), ages["Big.bin"]);
  EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
  const std::string etag = whole->get_header_value("ETag");
  const std::string modified = whole->get_header_value("Last-Modified");
  ASSERT_FALSE(etag.empty());
  const auto other = client.Get("/download?file=Big.bin&age=2001-01-01T00:00:00.000Z");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 409);

  const struct {
    const char* Name;
    std::string Range, IfRange;
    int Status;
    std::string Body, ContentRange;
  } cases[] = {
      {"Big.bin", "bytes=90000-", "", 206, content.substr(90000), "bytes 90000-99999/100000"},
      {"Big.bin", "bytes=90000-", etag, 206, content.substr(90000), "bytes 90000-99999/100000"},
      {"Big.bin", "bytes=90000-", modified, 206, content.substr(90000), "bytes 90000-99999/100000"},
      {"Big.bin", "bytes=90000-", "\"another\"", 200, content, ""},
      {"Big.bin", "bytes=90000-", "W/" + etag, 200, content, ""},
      {"Big.bin", "bytes=-10", "", 206, content.substr(99990), "bytes 99990-99999/100000"},
      {"Big.bin", "bytes=100000-", "", 416, "", "bytes */100000"},
      {"Big.bin", "bytes=0-1,5-6", "", 200, content, ""},
      {"Big.bin", "bytes=10-5", "", 200, content, ""},
      {"small.txt", "bytes=4-6", "", 206, "456", "bytes 4-6/10"},
  };
  for (const auto& c : cases) {
    httplib::Headers headers{{"Range", c.Range}};
    if (!c.IfRange.empty())
      headers.emplace("If-Range", c.IfRange);
    const auto answer = client.Get(std::string("/download?file=") + c.Name, headers);
    ASSERT_TRUE(answer) << c.Range << " " << c.IfRange;
    EXPECT_EQ(answer->status, c.Status) << c.Range << " " << c.IfRange;
    EXPECT_EQ(answer->body == c.Body, true) << c.Range << " " << c.IfRange;
    EXPECT_EQ(answer->get_header_value("Content-Range"), c.ContentRange) << c.Range;
  }
}

// Behind a listed replica the log names the workstation, with what its User-Agent says; the
// same header from anyone else is not believed. /health and /metrics are for the operator.
TEST(FileServerBinary, AnOperatorSeesTheRealClientHealthAndMetrics) {
  TempDir root;
  root.Write("central.ini", "ini");
  const httplib::Headers forwarded{
      {"X-Forwarded-For", "10.1.1.1, 10.9.8.7"},
      {"User-Agent", "Norvane-Launcher/2022.1.0 (host=WS-0042; serial=17) \"odd\""}};
  for (const bool replica : {true, false}) {
    std::vector<std::string> args{"--root", root.Path().string()};
    if (replica)
      args.insert(args.end(), {"--replica", "127.0.0.0/8"});
    FileServerProcess server(args);
    ASSERT_TRUE(server.WaitReady()) << server.Log();
    httplib::Client client(server.Base());
    ASSERT_TRUE(client.Get("/download?file=central.ini", forwarded));
    const std::string client_seen = replica ? " 10.9.8.7 " : " 127.0.0.1 ";
    const std::string line = client_seen + "GET /download?file=central.ini 200 3 ";
    WaitFor(std::chrono::seconds(5), [&] { return server.Log().find(line) != std::string::npos; });
    const std::string log = server.Log();
    const auto at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(
        log.find("ms \"Norvane-Launcher/2022.1.0 (host=WS-0042; serial=17) \\x22odd\\x22\"\n", at),
        std::string::npos)
        << log;
  }
  FileServerProcess server({"--root", root.Path().string()});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  httplib::Client client(server.Base());
  const auto health = client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, "ok\n");
  ASSERT_TRUE(client.Get("/download?file=central.ini"));
  ASSERT_TRUE(client.Get("/download?file=missing"));
  ASSERT_TRUE(client.Get("/folderlist?folder=%5C&mask=*.*&recursive="));
  const std::vector<std::string> samples{
      "norvane_requests_total{kind=\"download\",status=\"200\"} 1\n",
      "norvane_requests_total{kind=\"download\",status=\"404\"} 1\n",
      "norvane_requests_total{kind=\"listing\",status=\"200\"} 1\n",
      "norvane_requests_total{kind=\"health\",status=\"200\"} 1\n",
      "# TYPE norvane_open_connections gauge\n",
      "# TYPE norvane_listing_builds_total counter\n"};
  // A request is counted once its answer is sent: the client may read it before the count.
  auto metrics = client.Get("/metrics");
  WaitFor(std::chrono::seconds(5), [&] {
    metrics = client.Get("/metrics");
    return metrics && std::ranges::all_of(samples, [&](const std::string& sample) {
             return metrics->body.find(sample) != std::string::npos;
           });
  });
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  for (const auto& sample : samples)
    EXPECT_NE(metrics->body.find(sample), std::string::npos) << sample << metrics->body;
}

// A quiet server's first listing after a pause is the tree as it is now, not as it was before
// the pause: its files of then may be gone, and a download by their age would be refused.
TEST(FileServerBinary, TheFirstListingAfterAPauseIsNotAsOldAsThePause) {
  TempDir root;
  root.Write("Treasury.exe", "release 1");
  FileServerProcess server({"--root", root.Path().string(), "--cache-seconds", "0.2"});
  ASSERT_TRUE(server.WaitReady()) << server.Log();
  const auto ages = [&] {
    TRESTClientFileList listing(server.Base());
    EXPECT_TRUE(listing.Execute("\\", "*.*", true));
    std::vector<std::string> found;
    for (int i = 0; i < listing.Count(); ++i)
      found.push_back(listing.Items(i)->FileName() + " " +
                      DateToListedAge(listing.Items(i)->Age()));
    return found;
  };
  ages();
  root.Write("Treasury.exe", "release 2");
  fs::last_write_time(root / "Treasury.exe",
                      fs::file_time_type::clock::now() + std::chrono::hours(1));
  root.Write("Added.dll", "new");
  std::this_thread::sleep_for(std::chrono::milliseconds(400)); // twice the listing's time
  const std::vector<std::string> now = ages();
  ASSERT_EQ(now.size(), 2u);
  httplib::Client client(server.Base());
  for (const std::string& file : now) {
    const auto space = file.find(' ');
    const auto answer =
        client.Get("/download?file=" + file.substr(0, space) + "&age=" + file.substr(space + 1));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << file;
  }
}
