#include "FleetReport.h"

#include <iostream>

int main(int argc, char* argv[]) {
  // Tens of millions of lines: the C library's buffering of the same stream is not needed.
  std::ios::sync_with_stdio(false);
  const auto command = TFleetCommand::Parse(std::vector<std::string>(argv + 1, argv + argc));
  if (!command) {
    std::cerr << FleetUsage;
    return ExitFleetUsage;
  }
  return RunFleet(*command, std::cin, std::cout, std::cerr);
}
