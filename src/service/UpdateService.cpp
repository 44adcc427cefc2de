/*
 * Serves update requests from local clients. Serve accepts channels, caps connections overall and
 * per account, and gives each channel a thread running Converse. A conversation sends a greeting
 * naming the folder and reads one request line. It answers with a module or shared-files update,
 * or a copy of the support tool, each answer a line through TAnswers, which also observes the
 * updater. The conversation list and counters are shared between threads under FLock, and ended
 * entries are removed when the next channel is accepted.
 */
#include "UpdateService.h"

#include "Configuration.h"
#include "DateTime.h"
#include "DebugOutput.h"
#include "FilesUpdater.h"
#include "MainThread.h"
#include "ManifestGate.h"
#include "MenuLayout.h"
#include "Paths.h"
#include "ServiceProtocol.h"
#include "SupportActions.h"
#include "TextCase.h"

#include <cstdio>
#include <mutex>

// Each line with its UTC time to the millisecond, as the file server logs.
void ServiceLog(const std::string& text) {
  // The millisecond count splits into whole days for the date and the rest for the time. For
  // example, 90123004 ms gives 1970-01-02 and 3723004 ms into the day, printed 01:02:03.004.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  const platform::DateTimeParts day =
      platform::CivilFromDays(platform::DaysFromCivil(1970, 1, 1) + ms / platform::MSecsPerDay);
  const auto inDay = ms % platform::MSecsPerDay;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", day.Year, day.Month,
                day.Day, int(inDay / 3600000), int(inDay / 60000 % 60), int(inDay / 1000 % 60),
                int(inDay % 1000));
  platform::WriteDebugString(stamp + text);
}

namespace {

void Log(const std::string& text) {
  ServiceLog(text);
}

platform::TDeadline In(std::chrono::milliseconds wait) {
  return std::chrono::steady_clock::now() + wait;
}

constexpr std::chrono::seconds WritePatience{10};

} // namespace

std::string MenuModule(const std::string& name) {
  for (const TMenuPicture& picture : MenuPictures)
    if (picture.Module && platform::SameTextIgnoringCase(picture.Module, name))
      return picture.Module;
  return {};
}

// The answers of one conversation, whole lines from any of the engine's threads. A client that
// has gone, or takes nothing, is written to no more; the work goes on.
class TUpdateService::TAnswers final : public IUpdateObserver {
public:
  explicit TAnswers(platform::TLocalChannel& AChannel) : FChannel(AChannel) {}

  void Say(const std::string& AWord, const std::string& AField = {}) {
    // The lock keeps lines from different updater threads whole. FGone, once set by a failed
    // write, silences every later line.
    std::lock_guard guard(FLock);
    if (FGone)
      return;
    try {
      FChannel.Write(AField.empty() ? AWord + "\n" : AWord + " " + AField + "\n",
                     In(WritePatience));
    } catch (const std::exception& e) {
      FGone = true;
      Log(FChannel.PeerDescription() + ": " + e.what() + "; no more answers to it");
    }
  }

  void FileScheduled(const std::string& AName) override { Say("SCHEDULED", Escaped(AName)); }
  void FileFetched(const std::string& AName) override { Say("FETCHED", Escaped(AName)); }
  void FileUpToDate(const std::string& AName) override { Say("UPTODATE", Escaped(AName)); }
  void FileProgress(const std::string& AName, std::uint64_t ADone, std::uint64_t ATotal) override {
    Say("BYTES", Escaped(AName) + "\t" + std::to_string(ADone) + "\t" + std::to_string(ATotal));
  }
  void FileFailed(const std::string& AName, const std::string& AReason) override {
    Log(FChannel.PeerDescription() + ": " + AName + ": " + AReason);
    Say("FAILED", Escaped(AName) + "\t" + Escaped(AReason));
  }

  const std::string& Peer() const { return FChannel.PeerDescription(); }

private:
  static std::string Escaped(const std::string& text) { return EscapeServiceField(text); }

  platform::TLocalChannel& FChannel;
  platform::TLock FLock;
  bool FGone = false;
};

namespace {
std::string WithSeparator(std::string folder) {
  if (!folder.ends_with('/') && !folder.ends_with('\\'))
    folder += '/';
  return folder;
}
} // namespace

TUpdateService::TUpdateService(std::string AFolder, TServiceLimits ALimits)
    : FFolder(WithSeparator(std::move(AFolder))), FLimits(ALimits) {}

TUpdateService::~TUpdateService() = default;

void TUpdateService::Serve(platform::TLocalListener& AListener) {
  // Runs until Accept yields no channel. Ended conversations are removed first, joining their
  // threads, so their slots are free before the count.
  while (auto channel = AListener.Accept()) {
    ReapEnded();
    const std::string account = channel->PeerAccount();
    {
      std::lock_guard guard(FLock);
      if (FConnections >= FLimits.MaxConnections || FPerAccount[account] >= FLimits.MaxPerAccount) {
        Log("refused " + channel->PeerDescription() + ": too many connections at once");
        continue; // closed as it goes
      }
      ++FConnections;
      ++FPerAccount[account];
    }
    // The thread keeps a reference to its list entry. The entry is removed only after Ended is
    // set, the last thing the thread does, and removing it joins the thread.
    auto& conversation = FConversations.emplace_back();
    conversation.Thread =
        std::jthread([this, &conversation, account, channel = std::move(*channel)]() mutable {
          Converse(std::move(channel));
          std::lock_guard guard(FLock);
          --FConnections;
          // An account's entry goes at zero, so the map holds only accounts with open
          // conversations.
          if (--FPerAccount[account] == 0)
            FPerAccount.erase(account);
          conversation.Ended = true;
        });
  }
}

void TUpdateService::ReapEnded() {
  FConversations.remove_if([](const TConversation& c) { return c.Ended.load(); });
}

void TUpdateService::Converse(platform::TLocalChannel AChannel) {
  TAnswers answers(AChannel);
  answers.Say(std::string(ServiceGreeting), EscapeServiceField(FFolder));
  std::optional<std::string> line;
  try {
    // A read that throws is logged and ends the conversation without an answer.
    line = AChannel.ReadLine(MaxServiceRequestBytes, In(FLimits.RequestPatience));
  } catch (const std::exception& e) {
    Log("dropped " + answers.Peer() + ": " + e.what());
    return;
  }
  if (!line)
    return; // only looked: the launcher checks the folder this service answers for
  try {
    Answer(answers, *line);
  } catch (const std::exception& e) {
    Log(answers.Peer() + ": " + e.what());
    // A failure while serving reaches the client as one ERROR line, after any lines already sent.
    answers.Say("ERROR", EscapeServiceField(e.what()));
  }
}

void TUpdateService::Answer(TAnswers& AAnswers, const std::string& ARequestLine) {
  TServiceRequest request;
  try {
    request = ParseServiceRequest(ARequestLine);
    // A module name is checked against the menu before anything runs, and is replaced by the
    // menu's spelling.
    if (request.Kind == TServiceRequestKind::Module) {
      const std::string module = MenuModule(request.Module);
      if (module.empty())
        throw platform::EError("not a module of the menu: " + request.Module);
      request.Module = module;
    }
  } catch (const std::exception& e) {
    Log("refused " + AAnswers.Peer() + ": " + e.what());
    // A refusal reaches the client as ERROR prefixed with "refused:", unlike errors raised while
    // serving.
    AAnswers.Say("ERROR", EscapeServiceField(std::string("refused: ") + e.what()));
    return;
  }
  switch (request.Kind) {
  case TServiceRequestKind::Module:
    Log(AAnswers.Peer() + " asks for " + request.Module);
    Update(AAnswers, request.Module);
    return;
  case TServiceRequestKind::Shared:
    Log(AAnswers.Peer() + " asks for the shared files");
    // An empty module name asks the updater for the shared files.
    Update(AAnswers, "");
    return;
  case TServiceRequestKind::Support:
    Log(AAnswers.Peer() + " asks for the support tool");
    CopySupport(AAnswers);
    return;
  }
}

// Norvane.ini is read for each request: IT's change takes effect at the next click.
void TUpdateService::Update(TAnswers& AAnswers, const std::string& AModule) {
  const TLauncherConfiguration config = LoadLauncherConfiguration(FFolder + "norvane");
  // A remote path of a lone backslash with a blank url means no source is set, so the request ends
  // as an ERROR.
  if (config.FRemotePath == "\\" && config.FUrl.find_first_not_of(" \t") == std::string::npos)
    throw platform::EError(FFolder + ConfigurationFileName +
                           " names no central installation (\"Local Exe\" or \"url\")");
  EnsureReportFolder(config.FLocalPath);
  // The updater posts its callbacks to this queue. This thread runs them below until the finished
  // callback sets the flag.
  auto mainThread = std::make_shared<platform::TMainThreadQueue>();
  std::atomic<bool> finished{false};
  TUpdateOptions options;
  options.Observer = &AAnswers;
  options.MainThread = mainThread;
  options.TrustedKeys = config.FPublicKeys;
  options.Installation = config.FInstallation;
  TFilesUpdater::New(
      config.FLocalPath, config.FRemotePath, config.FUrl, [&] { finished = true; }, options)
      ->Execute(AModule, true);
  AAnswers.Say("LISTED");
  while (!finished) {
    // A heartbeat that passes with nothing processed sends WORKING, so the client sees the service
    // alive during long transfers.
    if (mainThread->WaitAndProcess(ServiceHeartbeat) == 0 && !finished)
      AAnswers.Say("WORKING");
  }
  AAnswers.Say("DONE");
  Log(AAnswers.Peer() + ": done");
}

void TUpdateService::CopySupport(TAnswers& AAnswers) {
  const TLauncherConfiguration config = LoadLauncherConfiguration(FFolder + "norvane");
  int said = -1;
  CopySupportTool(config, FFolder, RemoteSupportToolName, [&](int permille) {
    // A line per percent at most.
    if (permille / 10 != said / 10) {
      said = permille;
      AAnswers.Say("PROGRESS", std::to_string(permille));
    }
  });
  AAnswers.Say("DONE");
  Log(AAnswers.Peer() + ": done");
}
