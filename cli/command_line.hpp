// The command line's words and options: "--name value", "--name=value" and
// flags, checked against the options a subcommand takes; "--" ends options.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace talvane::cli {

struct OptionSpec {
  std::string_view name;  // without the leading "--"
  bool takesValue;
};

class Options {
 public:
  bool has(std::string_view name) const { return values_.contains(std::string(name)); }
  // The last value given, or none.
  std::optional<std::string> value(std::string_view name) const;
  // Every value given, in order.
  std::vector<std::string> values(std::string_view name) const;

  std::vector<std::string> operands;  // the words that are not options, in order

 private:
  friend Result<Options> parseOptions(std::span<const std::string>, std::span<const OptionSpec>);
  std::map<std::string, std::vector<std::string>, std::less<>> values_;
};

// Fails with "unknown option --x", "option --x needs a value" or "option --x
// takes no value".
Result<Options> parseOptions(std::span<const std::string> args, std::span<const OptionSpec> specs);

// A whole decimal number from `low` to `high`; the error names the option.
Result<long long> boundedNumber(std::string_view option, std::string_view text, long long low,
                                long long high);

}  // namespace talvane::cli
