#pragma once
#include "DateTime.h"

#include <string>
#include <string_view>

// Reads an ISO 8601 date-time as the clock time of UTC: a zone offset is taken away, "Z" or no
// zone keeps the clock time, and the result is never moved to the workstation's zone.
// Raises "Invalid date string: %s" / "Invalid time string: %s" for text it cannot read.
platform::TDateTime ISO8601ToDate(std::string_view text);

// An age as our file server's listing writes it ("2026-12-11T14:00:00.123Z"): what a download
// address names as the version it wants.
std::string DateToListedAge(platform::TDateTime age);
