#include "RestPeer.h"

#include "ServerProcess.h"

#include <cstdlib>
#include <memory>

namespace testing_support {

std::string RestPeerBase() {
  if (const char* given = std::getenv("NORVANE_REST_PEER"); given && *given)
    return given;
  static const std::string base = [] {
    static ServerProcess peer({NORVANE_REST_PEER_PROGRAM});
    const auto port = peer.WaitServing();
    return port ? "http://127.0.0.1:" + std::to_string(*port) : std::string();
  }();
  return base;
}

} // namespace testing_support
