// The built-in dictionary: the standard attributes of RFC 2865 and its
// successors, their common value names, and the WISPr and PaloAlto vendors.
#pragma once

#include <string_view>

#include "radiuslib/dictionary/dictionary.hpp"

namespace talvane::radius {

// The built-in dictionary, parsed from DefaultDictionaryText() on first use
// and read-only afterwards (safe to read from any thread). The pointer lives
// until the process ends, even past the destruction of static objects, and
// shares no count: its copies own nothing.
const DictionaryPtr& DefaultDictionary();

// The built-in dictionary text (CRLF-terminated lines).
std::string_view DefaultDictionaryText();

}  // namespace talvane::radius
