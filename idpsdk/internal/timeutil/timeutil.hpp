// The request timestamp of the appliance's signed requests: an HTTP date with
// milliseconds, always in UTC, e.g. "Tue, 05 Mar 2024 14:07:09.123 GMT"
// (33 characters for years 1000 to 9999).
#pragma once

#include <chrono>
#include <string>

namespace talvane::vqaccess::timeutil {

// The timestamp of the current instant.
std::string Timestamp();

// The timestamp of `instant`; milliseconds are truncated, not rounded.
std::string TimestampFrom(std::chrono::system_clock::time_point instant);

}  // namespace talvane::vqaccess::timeutil
