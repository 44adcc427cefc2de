#include "RestPeer.h"

#include <cstdlib>

namespace testing_support {

// A Windows program cannot start the Linux peer: tests/fileserver/rest_table_wine.sh does.
std::string RestPeerBase() {
  const char* given = std::getenv("NORVANE_REST_PEER");
  return given ? given : "";
}

} // namespace testing_support
