/*
 * These tests cover the update service's line protocol, its server, and the local channel it runs
 * over. TRunningService starts a service on its own endpoint in a test thread and points clients
 * at it through an environment variable. It also lets a test talk to the service as a raw client.
 * The tests check field escaping, which request lines are accepted, module name checks, routing of
 * an installation update through the service, refusals, and the channel's time and length limits.
 */
#include "Environment.h"
#include "ErrorOf.h"
#include "FilesUpdater.h"
#include "Installation.h"
#include "LocalChannel.h"
#include "MainThread.h"
#include "ServiceClient.h"
#include "ServiceProtocol.h"
#include "TempDir.h"
#include "UpdateService.h"

#include <gtest/gtest.h>
#include <thread>

using namespace testing_support;
using namespace std::chrono_literals;

// The round trip of "a%0Ab" only works if a literal "%" is escaped too. Otherwise unescaping would
// turn the escape sequence into a real newline.
TEST(ServiceProtocol, FieldsKeepEveryByteOnOneLine) {
  for (const std::string text : {"", "plain", "Relatorio\\Censo Mensal.rav", "a%0Ab", "%",
                                 "two\r\nlines\tand a tab", "ação"}) {
    const std::string field = EscapeServiceField(text);
    EXPECT_EQ(field.find_first_of("\r\n\t"), std::string::npos) << text;
    EXPECT_EQ(UnescapeServiceField(field), text);
  }
}

TEST(ServiceProtocol, OnlyTheThreeFormsAreRequests) {
  EXPECT_EQ(ParseServiceRequest("SHARED"), TServiceRequest{TServiceRequestKind::Shared});
  EXPECT_EQ(ParseServiceRequest("SUPPORT"), TServiceRequest{TServiceRequestKind::Support});
  EXPECT_EQ(ParseServiceRequest("MODULE Treasury.exe"),
            (TServiceRequest{TServiceRequestKind::Module, "Treasury.exe"}));
  const TServiceRequest odd{TServiceRequestKind::Module, "a%\nb"};
  const std::string said = FormatServiceRequest(odd);
  ASSERT_EQ(said.back(), '\n');
  EXPECT_EQ(ParseServiceRequest(said.substr(0, said.size() - 1)), odd);
  // The request must match exactly. Lowercase words, an extra or leading space, a missing name, an
  // HTTP line and a 300-character name all throw EError.
  for (const std::string& line :
       std::vector<std::string>{"", "MODULE", "MODULE ", "shared", "SHARED ", "GET /", " SUPPORT",
                                "MODULE " + std::string(300, 'A')})
    EXPECT_THROW(ParseServiceRequest(line), platform::EError) << line;
}

// A known module comes back in its canonical spelling. Paths, the settings file, a trailing space
// and a bare name without an extension all give an empty string.
TEST(ServiceProtocol, OnlyTheMenusModulesAreNamed) {
  EXPECT_EQ(MenuModule("treasury.EXE"), "Treasury.exe");
  for (const char* name : {"", "..\\Treasury.exe", "/opt/norvane/Treasury.exe", "Norvane.ini",
                           "Treasury.exe ", "norvane"})
    EXPECT_EQ(MenuModule(name), "") << name;
}

namespace {

// An endpoint of the test's own, of the system's kind: a socket in `run`, or a pipe.
std::string TestEndpoint(const TempDir& run, const std::string& name) {
  // Pipes do not live in the run folder, so a counter gives each pipe endpoint a fresh name within
  // the process. Socket endpoints are paths inside the run folder.
  static int count = 0;
  if (platform::UpdateServiceEndpoint().starts_with("\\\\.\\pipe\\"))
    return "\\\\.\\pipe\\norvane-test-" + run.Path().filename().string() + "-" + name +
           std::to_string(++count);
  return (run / name).string();
}

// A service for `folder` at an endpoint of the test's own, which the client finds through the
// environment, on a thread of the test's. The variable is set before that thread starts and put
// back after it has ended.
struct TRunningService {
  // Members start in the order they are declared at 532–536. The endpoint variable is therefore
  // set before the listener exists, and the serving thread starts last. On destruction, Stop makes
  // Serve return, the jthread joins first, and the variable is restored after that.
  explicit TRunningService(const TempDir& folder, const TempDir& run)
      : Endpoint(TestEndpoint(run, "update")),
        EndpointVariable("NORVANE_UPDATE_ENDPOINT", Endpoint), Listener(Endpoint),
        Service(folder.Folder()), Thread([this] { Service.Serve(Listener); }) {}
  ~TRunningService() { Listener.Stop(); }

  // The lines a raw client hears after sending `request`, until the service closes.
  std::vector<std::string> Ask(const std::string& request) {
    auto channel = platform::ConnectLocal(Endpoint, 1s);
    EXPECT_TRUE(channel);
    std::vector<std::string> lines;
    if (!channel)
      return lines;
    channel->Write(request, std::chrono::steady_clock::now() + 5s);
    // Reads lines of at most 4096 bytes until the service closes the channel.
    while (auto line = channel->ReadLine(4096, std::chrono::steady_clock::now() + 10s))
      lines.push_back(*line);
    return lines;
  }

  std::string Endpoint;
  TScopedVariable EndpointVariable;
  platform::TLocalListener Listener;
  TUpdateService Service;
  std::jthread Thread;
};

struct TFetched final : IUpdateObserver {
  void FileFetched(const std::string& name) override { Names.push_back(name); }
  std::vector<std::string> Names;
};

} // namespace

TEST(UpdateService, AClickOnItsFolderGoesThroughItAndAnotherFolderStaysInProcess) {
  TempDir central, install, own, run;
  Place(central, "Treasury.exe", "program", Age(2));
  Place(central, "central.ini", "settings", Age(2));
  for (const TempDir* folder : {&install, &own})
    folder->Write("Norvane.ini", "[Servidor]\nLocal Exe=" + central.Folder() + "\n");
  TRunningService service(install, run);

  std::string why;
  // The service opens for the folder it serves. For the other folder it refuses, and its reason
  // names the folder it answers for.
  EXPECT_TRUE(OpenUpdateService(install.Folder(), why)) << why;
  EXPECT_FALSE(OpenUpdateService(own.Folder(), why));
  EXPECT_NE(why.find("answers for " + install.Folder()), std::string::npos) << why;

  auto mainThread = std::make_shared<platform::TMainThreadQueue>();
  TFetched fetched;
  bool finished = false;
  TUpdateOptions options;
  options.Observer = &fetched;
  options.MainThread = mainThread;
  // The observer and the finish callback both run through the main-thread queue, so the loop keeps
  // processing that queue until the callback sets finished.
  NewInstallationUpdater(
      install.Folder(), central.Folder(), "", [&] { finished = true; }, options)
      ->Execute("Treasury.exe", true);
  while (!finished)
    mainThread->WaitAndProcess(100ms);
  std::sort(fetched.Names.begin(), fetched.Names.end());
  EXPECT_EQ(fetched.Names, (std::vector<std::string>{"Treasury.exe", "central.ini"}));
  EXPECT_EQ(ReadAll(install / "Treasury.exe"), "program");
}

TEST(UpdateService, RefusesWhatIsNoModuleOfTheMenuAndSaysNothingElse) {
  TempDir install, run;
  TRunningService service(install, run);
  // Every answer starts with this greeting line, which names the served folder.
  const std::string greeting = std::string(ServiceGreeting) + " " + install.Folder();
  const struct {
    std::string Request, Answer;
  } cases[] = {
      {"MODULE ..\\Norvane.ini\n", "ERROR refused: not a module of the menu: ..\\Norvane.ini"},
      {"MODULE /etc/passwd\n", "ERROR refused: not a module of the menu: /etc/passwd"},
      {"GET / HTTP/1.1\n", "ERROR refused: not a request"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(service.Ask(c.Request), (std::vector<std::string>{greeting, c.Answer})) << c.Request;
  // Too long a request, and one that never ends, are dropped unanswered.
  EXPECT_EQ(service.Ask("MODULE " + std::string(1000, 'A') + "\n"),
            std::vector<std::string>{greeting});
  EXPECT_TRUE(std::filesystem::is_empty(install.Path()));
}

TEST(LocalChannel, ALineMustComeWholeAndInTime) {
  TempDir run;
  const std::string endpoint = TestEndpoint(run, "s");
  platform::TLocalListener listener(endpoint);
  auto client = platform::ConnectLocal(endpoint, 1s);
  ASSERT_TRUE(client);
  auto server = listener.Accept();
  ASSERT_TRUE(server);
  EXPECT_NE(server->PeerDescription().find("pid"), std::string::npos);

  client->Write("partial", std::chrono::steady_clock::now() + 1s);
  // A line without a newline, still incomplete at the 200 ms deadline, makes ReadLine throw.
  EXPECT_EQ(ErrorOf([&] { server->ReadLine(100, std::chrono::steady_clock::now() + 200ms); }),
            "no whole line in time");
  client->Write(std::string(200, 'x') + "\n", std::chrono::steady_clock::now() + 1s);
  // A line longer than the limit passed to ReadLine throws, even though its newline has arrived.
  EXPECT_EQ(ErrorOf([&] { server->ReadLine(100, std::chrono::steady_clock::now() + 1s); }),
            "a line longer than 100 bytes");
  client.reset();
  // Connecting to an endpoint where nothing listens gives nullopt within the 100 ms limit.
  EXPECT_EQ(platform::ConnectLocal(TestEndpoint(run, "nobody"), 100ms), std::nullopt);
}
