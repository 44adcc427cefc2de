#pragma once
#include "LocalChannel.h"
#include "Lock.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>

// How much one service takes at once. A client has RequestPatience for its whole request; an
// account past its share of connections, or any past the total, is closed at once, so that one
// account flooding the service leaves room for every other.
struct TServiceLimits {
  std::size_t MaxConnections = 128;
  std::size_t MaxPerAccount = 8;
  std::chrono::milliseconds RequestPatience = std::chrono::seconds(5);
};

// The update service: brings the installation at its folder up to date for whoever asks, as the
// launcher's click and start would, from the settings of the folder's own Norvane.ini.
class TUpdateService {
public:
  explicit TUpdateService(std::string AFolder, TServiceLimits ALimits = {});
  // Waits for the conversations under way.
  ~TUpdateService();
  TUpdateService(const TUpdateService&) = delete;
  TUpdateService& operator=(const TUpdateService&) = delete;

  // Takes connections until the listener stops, each on a thread of this service's own.
  void Serve(platform::TLocalListener& AListener);
  // One conversation, on the calling thread.
  void Converse(platform::TLocalChannel AChannel);

  const std::string& Folder() const { return FFolder; }

private:
  struct TConversation {
    std::jthread Thread;
    std::atomic<bool> Ended{false};
  };
  class TAnswers;
  void Answer(TAnswers& AAnswers, const std::string& ARequestLine);
  void Update(TAnswers& AAnswers, const std::string& AModule);
  void CopySupport(TAnswers& AAnswers);
  void ReapEnded();

  const std::string FFolder; // ending with a separator
  const TServiceLimits FLimits;
  platform::TLock FLock;
  std::map<std::string, std::size_t> FPerAccount;
  std::size_t FConnections = 0;
  std::list<TConversation> FConversations; // only Serve's thread touches the list
};

// A line of the service's log, with its time.
void ServiceLog(const std::string& text);

// The module of the menu that `name` names (in the menu's spelling); empty when it names none.
std::string MenuModule(const std::string& name);
