#pragma once
#include <string>

namespace platform {

// This computer's name as its users and IT know it (Windows: its DNS host name); empty when
// the system cannot say.
std::string HostName();

// The account this process runs as, by its log-on name; empty when the system cannot say.
std::string UserName();

} // namespace platform
