#include "BackgroundThreads.h"

#include "ActivityLog.h"
#include "DebugOutput.h"
#include "ReplacementFile.h"

#include <algorithm>

namespace platform {

TBackgroundThreads::~TBackgroundThreads() {
  std::unique_lock guard(FEnds->Lock);
  FEnds->Ended.wait(guard, [&] {
    JoinFinished();
    return FThreads.empty();
  });
}

bool TBackgroundThreads::AllAwaitedEnded() const {
  return std::none_of(FThreads.begin(), FThreads.end(),
                      [](const TOwned& owned) { return owned.Ending == TEnding::Awaited; });
}

void TBackgroundThreads::JoinFinished() {
  for (const std::thread::id id : FEnds->Finished)
    for (auto at = FThreads.begin(); at != FThreads.end(); ++at)
      if (at->Thread.get_id() == id) {
        at->Thread.join(); // it has only its return left
        FThreads.erase(at);
        break;
      }
  FEnds->Finished.clear();
}

void TBackgroundThreads::Start(std::function<void()> work, TEnding ending) {
  std::lock_guard guard(FEnds->Lock);
  JoinFinished();
  std::thread thread([ends = FEnds, work = std::move(work)] {
    try {
      work();
    } catch (const std::exception& e) {
      WriteDebugString(std::string("a background thread failed: ") + e.what());
    } catch (...) {
      WriteDebugString("a background thread failed");
    }
    std::lock_guard ended(ends->Lock);
    ends->Finished.push_back(std::this_thread::get_id());
    ends->Ended.notify_all();
  });
  if (FLetGo)
    thread.detach();
  else
    FThreads.push_back({std::move(thread), ending});
}

bool TBackgroundThreads::JoinWithin(std::chrono::milliseconds patience) {
  std::unique_lock guard(FEnds->Lock);
  const bool all = FEnds->Ended.wait_for(guard, patience, [&] {
    JoinFinished();
    return AllAwaitedEnded();
  });
  for (TOwned& owned : FThreads)
    owned.Thread.detach();
  FThreads.clear();
  FLetGo = true;
  return all;
}

namespace {
// Threads let go at the end may finish after main has returned: what they report to stays.
TBackgroundThreads& ProgramThreads() {
  static auto* threads = new TBackgroundThreads;
  return *threads;
}

// A program that leaves without EndBackgroundWork (a tool, a test) still joins what has ended,
// and lets the rest go rather than wait.
const struct TAtExit {
  ~TAtExit() { ProgramThreads().JoinWithin(std::chrono::milliseconds(0)); }
} AtExit;
} // namespace

void StartBackgroundThread(std::function<void()> work, TEnding ending) {
  ProgramThreads().Start(std::move(work), ending);
}

bool EndBackgroundWork(std::chrono::milliseconds patience) {
  TReplacementFile::AbandonAll();
  const bool all = ProgramThreads().JoinWithin(patience);
  CloseActivityLog(); // after the threads that might still have logged
  return all;
}

} // namespace platform
