#include "Win32MainThread.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using testing_support::PumpUntil;

// A call runs on the thread that made the queue, its error comes back to the caller; after the
// loop has ended, a call still waiting is released unrun and a new one is refused: no worker
// waits for ever for a loop that has gone.
TEST(Win32MainThread, RunsCallsOnItsThreadAndReleasesTheWaitingOnesWhenClosed) {
  TWin32MainThread main;
  const auto self = std::this_thread::get_id();
  std::atomic<bool> ranHere = false;
  auto first = std::async(std::launch::async, [&] {
    main.Synchronize([&] { ranHere = std::this_thread::get_id() == self; });
  });
  ASSERT_TRUE(PumpUntil(
      [&] { return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  first.get();
  EXPECT_TRUE(ranHere);
  auto failing = std::async(std::launch::async, [&] {
    main.Synchronize([] { throw std::runtime_error("in the completion"); });
  });
  ASSERT_TRUE(PumpUntil(
      [&] { return failing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_THROW(failing.get(), std::runtime_error);

  std::atomic<bool> ran = false;
  auto waiting = std::async(std::launch::async, [&] { main.Synchronize([&] { ran = true; }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50)); // posted, not run: no loop runs
  main.Close();
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_THROW(waiting.get(), std::runtime_error);
  EXPECT_THROW(main.Synchronize([&] { ran = true; }), std::runtime_error);
  PumpUntil([] { return false; }, 20); // the released message, if it comes, runs nothing
  EXPECT_FALSE(ran);
}
