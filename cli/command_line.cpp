#include "cli/command_line.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace talvane::cli {

std::optional<std::string> Options::value(std::string_view name) const {
  auto found = values_.find(name);
  if (found == values_.end() || found->second.empty()) return std::nullopt;
  return found->second.back();
}

std::vector<std::string> Options::values(std::string_view name) const {
  auto found = values_.find(name);
  return found == values_.end() ? std::vector<std::string>{} : found->second;
}

Result<Options> parseOptions(std::span<const std::string> args, std::span<const OptionSpec> specs) {
  Options options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || !arg.starts_with("--")) {
      options.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string_view name = std::string_view(arg).substr(2);
    std::optional<std::string> inlineValue;
    if (auto equals = name.find('='); equals != std::string_view::npos) {
      inlineValue = std::string(name.substr(equals + 1));
      name = name.substr(0, equals);
    }
    auto spec = std::ranges::find(specs, name, &OptionSpec::name);
    if (spec == specs.end()) return fail(fmt::format("unknown option --{}", name));
    auto& values = options.values_[std::string(name)];
    if (!spec->takesValue) {
      if (inlineValue) return fail(fmt::format("option --{} takes no value", name));
      values.emplace_back();
    } else if (inlineValue) {
      values.push_back(std::move(*inlineValue));
    } else if (i + 1 < args.size()) {
      values.push_back(args[++i]);
    } else {
      return fail(fmt::format("option --{} needs a value", name));
    }
  }
  return options;
}

Result<long long> boundedNumber(std::string_view option, std::string_view text, long long low,
                                long long high) {
  long long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < low ||
      number > high) {
    return fail(fmt::format("--{} must be a whole number from {} to {}", option, low, high));
  }
  return number;
}

}  // namespace talvane::cli
