// Reader of the line-oriented dictionary text format:
//
//   ATTRIBUTE   name code kind
//   VALUE       attribute-name value-name number
//   VENDOR      vendor-number vendor-name
//   VENDORATTR  vendor-number name code kind
//   $INCLUDE    ...            (skipped; nothing is opened)
//
// Keywords are case-insensitive, fields are separated by runs of white space,
// lines whose first non-blank character is '#' are comments, and numbers are
// signed decimal. Errors name the physical line, counted from 1.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string_view>

#include "common/error.hpp"
#include "radiuslib/dictionary/memory.hpp"

namespace talvane::radius {

// Longest accepted line, terminator included.
inline constexpr std::size_t kMaxDictionaryLine = 64 * 1024;

// A line longer than kMaxDictionaryLine.
inline const ErrorKind ErrLineTooLong{"radius: dictionary line too long"};
// The source could not be read.
inline const ErrorKind ErrDictionaryRead{"radius: dictionary read error"};

// Parses a dictionary text into a new dictionary.
Result<std::shared_ptr<MemoryDictionary>> ParseDictionary(std::istream& source);
Result<std::shared_ptr<MemoryDictionary>> ParseDictionary(std::string_view source);

// Adds the definitions of a dictionary text to `dictionary`. On an error, the
// definitions of the lines before the failing one remain.
Status ParseDictionaryInto(std::istream& source, MemoryDictionary& dictionary);
Status ParseDictionaryInto(std::string_view source, MemoryDictionary& dictionary);

}  // namespace talvane::radius
