#pragma once
#include <string>

namespace testing_support {

// The base URL of the rest_peer program (tests/support/RestPeer.cpp), whose folders answer as
// a file server may: NORVANE_REST_PEER when set (under Wine the Linux peer is started by the
// test's script); on Linux otherwise the program is started once for this process. Empty when
// there is none.
std::string RestPeerBase();

} // namespace testing_support
