/*
 * Updates an installation either through a local update service or, when no service answers for
 * the folder, in this process. OpenUpdateService connects, reads the greeting line and keeps the
 * channel only when the folder named there resolves to the same folder as the local installation.
 * On each Execute, TInstallationUpdater uses it to choose between TServiceUpdater and
 * TFilesUpdater. TServiceUpdater writes one request and reads answers on the calling thread until
 * LISTED, then reads the rest on a task of its own until DONE; ReportFile hands each file's answer
 * to the observer. AskServiceForSupportTool runs a SUPPORT request wholly on the calling thread.
 */
#include "ServiceClient.h"

#include "DebugOutput.h"
#include "Errors.h"
#include "Paths.h"
#include "ServiceProtocol.h"

#include <charconv>
#include <chrono>
#include <cstdlib>

namespace {

constexpr std::chrono::milliseconds ConnectPatience{2000};

// Each read or write gets a fresh deadline, so the service may take any total time as long as no
// gap between lines exceeds ServiceSilencePatience.
platform::TDeadline SilenceDeadline() {
  return std::chrono::steady_clock::now() + ServiceSilencePatience;
}

// Stops at one character, so a root such as "/" stays "/" instead of becoming empty.
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
    path.pop_back();
  return path;
}

// False when either path cannot be resolved, so a greeting naming a folder that does not exist
// here never matches.
bool SameFolder(const std::string& a, const std::string& b) {
  const auto resolvedA = platform::ResolvedPath(WithoutTrailingSeparators(a));
  const auto resolvedB = platform::ResolvedPath(WithoutTrailingSeparators(b));
  return resolvedA && resolvedB &&
         WithoutTrailingSeparators(*resolvedA) == WithoutTrailingSeparators(*resolvedB);
}

// The service went away mid-request: whatever it had not replaced is as it was.
struct EServiceStopped : platform::EError {
  explicit EServiceStopped(const std::string& why)
      : EError("the update service stopped answering: " + why) {}
};

// The next answer line; a closed channel or a silent service raises.
TServiceAnswer NextAnswer(platform::TLocalChannel& AChannel) {
  std::optional<std::string> line;
  try {
    // Any failure of the channel, including a passed deadline, becomes EServiceStopped; callers
    // tell it apart from a refusal, which arrives as an "ERROR" line.
    line = AChannel.ReadLine(MaxServiceAnswerBytes, SilenceDeadline());
  } catch (const std::exception& e) {
    throw EServiceStopped(e.what());
  }
  if (!line)
    throw EServiceStopped("it closed the connection");
  return SplitServiceAnswer(*line);
}

// "BYTES <name>\t<done>\t<total>": how far the service's fetch of a file is.
void ReportBytes(const TServiceAnswer& AAnswer, IUpdateObserver& AObserver) {
  // If there is no first tab, the second search starts at npos and also yields npos, so a line
  // with fewer than two tabs is ignored.
  const auto first = AAnswer.Rest.find('\t');
  const auto second = AAnswer.Rest.find('\t', first == std::string::npos ? first : first + 1);
  if (second == std::string::npos)
    return;
  const auto number = [](std::string_view text) {
    std::uint64_t value = 0;
    // A field that is not a number leaves value at 0, which the protocol reads as a total not yet
    // known.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
  };
  AObserver.FileProgress(
      UnescapeServiceField(AAnswer.Rest.substr(0, first)),
      number(std::string_view(AAnswer.Rest).substr(first + 1, second - first - 1)),
      number(std::string_view(AAnswer.Rest).substr(second + 1)));
}

// Hands a file's answer to the observer; false for a word that is none of those.
bool ReportFile(const TServiceAnswer& AAnswer, IUpdateObserver* AObserver) {
  if (AAnswer.Word == "BYTES") {
    if (AObserver)
      ReportBytes(AAnswer, *AObserver);
    return true;
  }
  // PROGRESS, WORKING and any unknown word give false. Callers ignore the result, so such lines
  // are simply skipped.
  const bool file = AAnswer.Word == "SCHEDULED" || AAnswer.Word == "FETCHED" ||
                    AAnswer.Word == "UPTODATE" || AAnswer.Word == "FAILED";
  if (!file || !AObserver)
    return file;
  if (AAnswer.Word == "FAILED") {
    // "FAILED a.dll\tno space" gives the name "a.dll" and the reason "no space"; without a tab,
    // the whole rest is the name and the reason is empty.
    const auto tab = AAnswer.Rest.find('\t');
    AObserver->FileFailed(UnescapeServiceField(AAnswer.Rest.substr(0, tab)),
                          tab == std::string::npos
                              ? std::string()
                              : UnescapeServiceField(AAnswer.Rest.substr(tab + 1)));
    return true;
  }
  const std::string name = UnescapeServiceField(AAnswer.Rest);
  if (AAnswer.Word == "SCHEDULED")
    AObserver->FileScheduled(name);
  else if (AAnswer.Word == "FETCHED")
    AObserver->FileFetched(name);
  else
    AObserver->FileUpToDate(name);
  return true;
}

// Asks the service, and hears its answers on a worker of its own once it has listed.
class TServiceUpdater final : public IFilesUpdater,
                              public std::enable_shared_from_this<TServiceUpdater> {
public:
  TServiceUpdater(platform::TLocalChannel AChannel, TThreadMethod AOnTerminate,
                  TUpdateOptions AOptions)
      : FChannel(std::move(AChannel)), FOnTerminate(std::move(AOnTerminate)),
        FOptions(std::move(AOptions)) {}

  void Execute(const std::string& AModuleName, bool) override {
    // An empty module name asks for the shared files only; any other name asks for that module
    // together with the shared files.
    const TServiceRequest request = AModuleName.empty()
                                        ? TServiceRequest{TServiceRequestKind::Shared}
                                        : TServiceRequest{TServiceRequestKind::Module, AModuleName};
    FModule = AModuleName;
    try {
      FChannel.Write(FormatServiceRequest(request), SilenceDeadline());
    } catch (const std::exception& e) {
      throw EServiceStopped(e.what());
    }
    // Until LISTED, errors are thrown straight to the caller of Execute, so a refused or broken
    // request is reported before any fetch is heard.
    for (;;) {
      const TServiceAnswer answer = NextAnswer(FChannel);
      if (answer.Word == "LISTED")
        break;
      if (answer.Word == "ERROR")
        throw platform::EError(UnescapeServiceField(answer.Rest));
      ReportFile(answer, FOptions.Observer);
    }
    // The updater must be owned by a shared_ptr, as make_shared in TInstallationUpdater ensures;
    // the lambdas capture self so that it outlives the task.
    auto self = shared_from_this();
    FTasks = FOptions.MainThread ? TTasksList::New(FOptions.MainThread) : TTasksList::New();
    // The termination callback runs after HearFetches returns, whether the fetches ended with DONE
    // or in failure.
    FTasks->Run([self] { self->HearFetches(); })->AWait([self] {
      if (self->FOnTerminate)
        self->FOnTerminate();
      const ITasksPtr last = std::move(self->FTasks); // the list goes once this has run
    });
  }

private:
  // A service that stops answering leaves every file as it was; the module's own failure says
  // why, for the clerk's message.
  void HearFetches() {
    // Failures here are not rethrown: they are logged and, for a module request, reported as that
    // module failing. A shared-files request only logs them.
    try {
      for (;;) {
        const TServiceAnswer answer = NextAnswer(FChannel);
        if (answer.Word == "DONE")
          return;
        if (answer.Word == "ERROR")
          throw platform::EError(UnescapeServiceField(answer.Rest));
        ReportFile(answer, FOptions.Observer);
      }
    } catch (const std::exception& e) {
      platform::WriteDebugString(e.what());
      if (FOptions.Observer && !FModule.empty())
        FOptions.Observer->FileFailed(FModule, e.what());
    }
  }

  platform::TLocalChannel FChannel;
  TThreadMethod FOnTerminate;
  TUpdateOptions FOptions;
  std::string FModule;
  ITasksPtr FTasks;
};

// Decides on the first Execute: the service when it answers for the folder, the process else.
class TInstallationUpdater final : public IFilesUpdater {
public:
  TInstallationUpdater(std::string ALocalPath, std::string ARemotePath, std::string AURL,
                       TThreadMethod AOnTerminate, TUpdateOptions AOptions)
      : FLocalPath(std::move(ALocalPath)), FRemotePath(std::move(ARemotePath)),
        FURL(std::move(AURL)), FOnTerminate(std::move(AOnTerminate)),
        FOptions(std::move(AOptions)) {}

  // Each call connects anew. A dry run, or a request without the additional files, never tries the
  // service and goes straight to this process.
  void Execute(const std::string& AModuleName, bool AAdditionalFiles) override {
    std::string why;
    std::optional<platform::TLocalChannel> channel;
    // The service knows only the requests a click and the start make.
    if (FOptions.DryRun)
      why = "a dry run";
    else if (!AAdditionalFiles)
      why = "a request without the shared files";
    else
      channel = OpenUpdateService(FLocalPath, why);
    if (channel) {
      platform::WriteDebugString("updating " + FLocalPath + " through the update service");
      // The AAdditionalFiles flag is ignored from here on, since the service is reached only when
      // it is true.
      std::make_shared<TServiceUpdater>(std::move(*channel), FOnTerminate, FOptions)
          ->Execute(AModuleName, AAdditionalFiles);
      return;
    }
    platform::WriteDebugString("updating " + FLocalPath + " in this process: " + why);
    TFilesUpdater::New(FLocalPath, FRemotePath, FURL, FOnTerminate, FOptions)
        ->Execute(AModuleName, AAdditionalFiles);
  }

private:
  const std::string FLocalPath, FRemotePath, FURL;
  TThreadMethod FOnTerminate;
  TUpdateOptions FOptions;
};

} // namespace

// Every failure path returns nullopt with AWhy set; a thrown exception never leaves this function.
std::optional<platform::TLocalChannel> OpenUpdateService(const std::string& ALocalPath,
                                                         std::string& AWhy) {
  const std::string endpoint = platform::UpdateServiceEndpoint();
  std::optional<platform::TLocalChannel> channel;
  try {
    channel = platform::ConnectLocal(endpoint, ConnectPatience);
  } catch (const std::exception& e) {
    AWhy = "no update service at " + endpoint + ": " + e.what();
    return std::nullopt;
  }
  if (!channel) {
    AWhy = "no update service at " + endpoint;
    return std::nullopt;
  }
  try {
    // The greeting carries an escaped folder path, so it is given more room than a request.
    const auto greeting = channel->ReadLine(MaxServiceRequestBytes + 4096, SilenceDeadline());
    const std::string expected = std::string(ServiceGreeting) + " ";
    if (!greeting || !greeting->starts_with(expected)) {
      AWhy = "the update service at " + endpoint + " did not greet";
      return std::nullopt;
    }
    // A greeting of just the greeting word and a space gives an empty folder, which SameFolder
    // cannot resolve, so the channel is refused.
    const std::string folder = UnescapeServiceField(greeting->substr(expected.size()));
    if (!SameFolder(folder, ALocalPath)) {
      AWhy = "the update service at " + endpoint + " answers for " + folder;
      return std::nullopt;
    }
  } catch (const std::exception& e) {
    AWhy = "the update service at " + endpoint + " did not greet: " + e.what();
    return std::nullopt;
  }
  return channel;
}

IFilesUpdaterPtr NewInstallationUpdater(const std::string& ALocalPath,
                                        const std::string& ARemotePath, const std::string& AURL,
                                        TThreadMethod AOnTerminate, TUpdateOptions AOptions) {
  // A caller that brings its own source is never routed to the service.
  if (AOptions.Source) // a source of the caller's own is the caller's
    return TFilesUpdater::New(ALocalPath, ARemotePath, AURL, std::move(AOnTerminate),
                              std::move(AOptions));
  return std::make_shared<TInstallationUpdater>(ALocalPath, ARemotePath, AURL,
                                                std::move(AOnTerminate), std::move(AOptions));
}

bool AskServiceForSupportTool(const std::string& ALocalPath,
                              const std::function<void(int)>& AProgress) {
  std::string why;
  auto channel = OpenUpdateService(ALocalPath, why);
  if (!channel) {
    platform::WriteDebugString("copying the support tool in this process: " + why);
    return false;
  }
  platform::WriteDebugString("copying the support tool through the update service");
  try {
    // Only a failure of the channel after the service was found gives true, through
    // EServiceStopped. An ERROR line is thrown on to the caller as EError.
    try {
      channel->Write(FormatServiceRequest({TServiceRequestKind::Support}), SilenceDeadline());
    } catch (const std::exception& e) {
      throw EServiceStopped(e.what());
    }
    for (;;) {
      const TServiceAnswer answer = NextAnswer(*channel);
      if (answer.Word == "DONE")
        return true;
      if (answer.Word == "ERROR")
        throw platform::EError(UnescapeServiceField(answer.Rest));
      // atoi yields 0 for a non-numeric field; the value is passed on as thousandths of the copy.
      if (answer.Word == "PROGRESS" && AProgress)
        AProgress(std::atoi(answer.Rest.c_str()));
    }
  } catch (const EServiceStopped& e) {
    platform::WriteDebugString(e.what()); // the tool there, if any, is as it was
    return true;
  }
}
