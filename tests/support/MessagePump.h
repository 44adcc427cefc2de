#pragma once
// Windows only: the tests of our windows run this thread's messages as the launcher's loop does.
#include <windows.h>

#include <chrono>
#include <thread>

namespace testing_support {

// Runs this thread's messages until `done` (at most `rounds` of 5 ms); its last answer.
template <typename Done> bool PumpUntil(Done done, int rounds = 2000) {
  for (int i = 0; i < rounds && !done(); ++i) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

} // namespace testing_support
