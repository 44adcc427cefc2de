#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// Whether the end waits for a thread: one that holds nothing of ours (the reaper of a program
// still open) is let go at once.
enum class TEnding { Awaited, LetGo };

// Threads that outlive the call that starts them: each is joined once it has ended, and all of
// them at the end.
class TBackgroundThreads {
public:
  TBackgroundThreads() = default;
  ~TBackgroundThreads(); // waits for every thread
  TBackgroundThreads(const TBackgroundThreads&) = delete;
  TBackgroundThreads& operator=(const TBackgroundThreads&) = delete;

  // What `work` raises is written to the debug output.
  void Start(std::function<void()> work, TEnding ending = TEnding::Awaited);
  // Waits up to `patience` for every awaited thread and joins what ended; true when all awaited
  // ones did. Those still running are let go, and so is any started afterwards: the process's
  // end ends them.
  bool JoinWithin(std::chrono::milliseconds patience);

private:
  // Shared with the threads: one let go may end after its owner.
  struct TEnds {
    std::mutex Lock;
    std::condition_variable Ended;
    std::vector<std::thread::id> Finished; // ended, still to be joined
  };
  void JoinFinished();          // under FEnds->Lock
  bool AllAwaitedEnded() const; // under FEnds->Lock

  std::shared_ptr<TEnds> FEnds = std::make_shared<TEnds>();
  struct TOwned {
    std::thread Thread;
    TEnding Ending;
  };
  std::list<TOwned> FThreads; // under FEnds->Lock
  bool FLetGo = false;
};

// The program's: a task list's watcher of its tasks, a request given up on, the reaper of a
// program left running.
void StartBackgroundThread(std::function<void()> work, TEnding ending = TEnding::Awaited);

// The program's one way out, before main returns and after the main thread takes no more calls:
// the work files of fetches still writing are removed (their renames refused), then the
// program's awaited threads get up to `patience` to end. True when every one did; the others (a
// download on a slow link, a mail program still open) end with the process, leaving no partial
// file. Last, the activity log is closed, its lines written.
bool EndBackgroundWork(std::chrono::milliseconds patience);

} // namespace platform
