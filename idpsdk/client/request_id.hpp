// Request IDs: random (version 4) UUIDs of RFC 4122 in lower-case hex,
// "xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx".
#pragma once

#include <string>

namespace talvane::vqaccess::client {

// A new ID from the cryptographic random source. A failing random source ends
// the program (with a message naming the failure): there is nothing sensible
// to send instead.
std::string NewRequestID();

}  // namespace talvane::vqaccess::client
