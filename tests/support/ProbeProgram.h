#pragma once
#include <filesystem>
#include <string>

namespace testing_support {

// The probe program built for the tests (support/ProcessProbe.cpp).
std::filesystem::path ProbeProgram();

// The probe as the central program `name` in `central`, a file of day 2; returns the marker it
// leaves beside the installation `local` when started. Sets NORVANE_PROBE_MARKER for that: a
// test that calls it keeps the variable in a TScopedVariable.
std::filesystem::path PlaceProbe(const std::filesystem::path& central,
                                 const std::filesystem::path& local, const std::string& name);

} // namespace testing_support
