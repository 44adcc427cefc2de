/*
 * Tests for the task list. Work handed to Run or Add runs off the main thread. The end action
 * given to AWait is delivered through a main-thread queue, and only after every task has finished
 * or thrown. Nothing reaches the end action until that queue is processed, so each test drives the
 * fixture's queue with RunMainLoopUntil or WaitAndProcess.
 */
#include "QM.Tasks.Helper.h"

#include "MainLoop.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace std::chrono_literals;
using testing_support::RunMainLoopUntil;

namespace {
struct Fixture : ::testing::Test {
  // A fresh queue for each test, so no test sees another's leftover items.
  std::shared_ptr<platform::TMainThreadQueue> Main = std::make_shared<platform::TMainThreadQueue>();
  // The fixture is built on the thread that runs the test body, which is also the thread that
  // later drives the queue.
  std::thread::id MainId = std::this_thread::get_id();
};
} // namespace

TEST_F(Fixture, AnEmptyListCompletesOnTheMainThreadAfterAWaitReturned) {
  auto list = TTasksList::New(Main);
  int calls = 0;
  std::thread::id ranOn;
  list->AWait([&] {
    ++calls;
    ranOn = std::this_thread::get_id();
  });
  EXPECT_EQ(calls, 0); // never inside the call that made AWait
  ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return calls > 0; }));
  EXPECT_EQ(ranOn, MainId);
  // Processing the queue for another 50 ms shows the end action is not delivered a second time.
  Main->WaitAndProcess(50ms);
  EXPECT_EQ(calls, 1);
}

TEST_F(Fixture, AnEmptyEndActionStillEndsTheWaiting) {
  auto list = TTasksList::New(Main);
  std::atomic<bool> ran = false;
  list->Run([&] { ran = true; });
  list->AWait(nullptr);
  int handed = 0;
  for (int i = 0; i < 2000 && handed == 0; ++i)
    handed = Main->WaitAndProcess(10ms); // the hand-over happens, with nothing to call
  // Exactly one queued item even though AWait got nullptr, so the hand-over is posted either way.
  EXPECT_EQ(handed, 1);
  EXPECT_TRUE(ran);
}

TEST_F(Fixture, AFailingTaskIsDroppedAndTheCompletionWaitsForTheOthers) {
  auto list = TTasksList::New(Main);
  std::promise<void> gate;
  auto opened = gate.get_future().share();
  std::atomic<int> finished = 0;
  for (int i = 0; i < 3; ++i)
    list->Run([&, opened] {
      opened.wait();
      ++finished;
    });
  list->Run([] { throw std::runtime_error("copy failed"); });
  int calls = 0, finishedAtCompletion = -1;
  list->AWait([&] {
    ++calls;
    finishedAtCompletion = finished;
  });
  // Within 300 ms the three gated tasks cannot finish, so an early completion caused by the
  // throwing task would show here.
  EXPECT_FALSE(RunMainLoopUntil(
      *Main, [&] { return calls > 0; }, 300ms));
  gate.set_value();
  ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return calls > 0; }));
  // All three were counted before the end action ran: the exception neither ended the wait nor
  // stopped the other tasks.
  EXPECT_EQ(finishedAtCompletion, 3);
  Main->WaitAndProcess(50ms);
  EXPECT_EQ(calls, 1);
}

TEST_F(Fixture, ATaskAddedButNotStartedHoldsTheCompletionBack) {
  auto list = TTasksList::New(Main);
  platform::TThreadPool pool;
  std::atomic<bool> ran = false;
  auto task = platform::CreateTask([&] { ran = true; }, pool);
  list->Add(task)->Add(task); // the second add is ignored
  int calls = 0;
  list->AWait([&] { ++calls; });
  // The task is created but not yet started, so the list must not treat it as done.
  EXPECT_FALSE(RunMainLoopUntil(
      *Main, [&] { return calls > 0; }, 350ms));
  task->Start();
  ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return calls > 0; }));
  EXPECT_TRUE(ran);
}

TEST_F(Fixture, TheCompletionMayReleaseTheLastReference) {
  auto list = TTasksList::New(Main);
  std::weak_ptr<ITasks> watch = list;
  std::atomic<int> work = 0;
  for (int i = 0; i < 20; ++i)
    list->Run([&] { ++work; });
  bool destroyedInside = false;
  list->AWait([&] {
    // The end action holds no reference of its own, so this reset destroys the list at once, as
    // the next line checks.
    list.reset();
    destroyedInside = watch.expired();
  });
  ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return destroyedInside; }));
  EXPECT_EQ(work, 20);
}

// As a quitting Qt application does with a blocking call it will never run.
struct TEndedMainThread final : platform::IMainThread {
  // Drops every callback without running it.
  void Synchronize(const std::function<void()>&) override {}
};

TEST_F(Fixture, ACompletionTheEndedMainThreadDropsReleasesWhatItHeld) {
  auto list = TTasksList::New(std::make_shared<TEndedMainThread>());
  std::weak_ptr<ITasks> watch = list;
  // The end action captures this owner, so the list then stays alive only through the action the
  // list itself holds.
  auto held = std::make_shared<ITasksPtr>(list); // an owner keeping the list through it
  list->Run([] {})->AWait([held] { held->reset(); });
  list.reset();
  held.reset();
  // Polls for up to 5 s (500 × 10 ms) for the task to end and for the dropped action and its
  // capture to be released.
  for (int i = 0; i < 500 && !watch.expired(); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(watch.expired());
}

TEST_F(Fixture, NotifyEventTasksGetTheirSender) {
  auto list = TTasksList::New(Main);
  int sender = 0;
  std::atomic<void*> seen = nullptr;
  list->Run(&sender, [&](void* s) { seen = s; });
  bool done = false;
  list->AWait([&] { done = true; });
  ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return done; }));
  EXPECT_EQ(seen, &sender);
}

TEST_F(Fixture, TheInstalledMainThreadIsUsedByDefault) {
  platform::SetMainThread(Main);
  auto list = TTasksList::New();
  bool done = false;
  list->AWait([&] { done = true; });
  EXPECT_TRUE(RunMainLoopUntil(*Main, [&] { return done; }));
  // Cleared again so later tests do not find this queue installed.
  platform::SetMainThread(nullptr);
}
