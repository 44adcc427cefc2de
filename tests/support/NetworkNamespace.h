#pragma once
// Linux only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

namespace testing_support {

// A network of the calling thread's own for one test: the cases after it in the same process
// go back to the one it left. What runs in it (servers, their threads and children) must end
// first, so the guard is declared before them.
class TPrivateNetwork {
public:
  TPrivateNetwork() = default;
  ~TPrivateNetwork() {
    if (FHome < 0)
      return;
    if (setns(FHome, CLONE_NEWNET) != 0)
      ADD_FAILURE() << "could not go back to the network namespace the test left";
    close(FHome);
  }
  TPrivateNetwork(const TPrivateNetwork&) = delete;
  TPrivateNetwork& operator=(const TPrivateNetwork&) = delete;

  // False when the thread could not leave (not root, say): it stays where it was.
  bool Enter() {
    if (FHome >= 0)
      return true;
    FHome = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (FHome < 0)
      return false;
    if (unshare(CLONE_NEWNET) == 0)
      return true;
    close(FHome);
    FHome = -1;
    return false;
  }

private:
  int FHome = -1; // the namespace to go back to; none before Enter
};

} // namespace testing_support
