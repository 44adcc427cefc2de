/*
 * Whole lines are cut from FBuffer, and Receive appends more only while no newline is buffered.
 */
#include "LocalChannel.h"

#include "Errors.h"

namespace platform {

std::optional<std::string> TLocalChannel::ReadLine(std::size_t maxBytes, TDeadline deadline) {
  for (;;) {
    const auto end = FBuffer.find('\n');
    // Without a newline, end is npos and the buffer's size is measured instead.
    if (std::min(end, FBuffer.size()) > maxBytes)
      throw EError("a line longer than " + std::to_string(maxBytes) + " bytes");
    if (end != std::string::npos) {
      std::string line = FBuffer.substr(0, end);
      FBuffer.erase(0, end + 1);
      return line;
    }
    if (!Receive(FBuffer, deadline))
      return std::nullopt;
  }
}

} // namespace platform
