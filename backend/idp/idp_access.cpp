/*
 * Translates the page's form into the client's option list and lets the client validate it. Fixed
 * settings come first, then the time limit if its text is usable, then the caller's extras, so a
 * later option can replace an earlier one.
 */
#include "backend/idp/idp_access.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace talvane {
namespace {

// A decimal integer with an optional sign, nothing else.
std::optional<std::int64_t> parseSeconds(std::string_view text) {
  // std::from_chars takes a minus sign but no plus, so one plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "5s" stops before the "s", and an overflowing number sets ec; both count as no number.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Result<vqaccess::VQAccess> newVQAccess(const RequestForm& form,
                                       std::vector<vqaccess::Option> extra) {
  std::vector<vqaccess::Option> options = {
      vqaccess::WithHost(form.ApplianceHost),
      vqaccess::WithPort(443),
      vqaccess::WithSSL(true),
      vqaccess::WithSelfSignedCert(false),
      vqaccess::WithRealm(form.Realm),
      vqaccess::WithAppCredentials(form.AppID, form.AppKey),
  };
  if (const auto seconds = parseSeconds(form.Timeout); seconds && *seconds > 0) {
    // Limits beyond what nanoseconds hold mean "practically none".
    constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000;
    // The cap is 9223372036 seconds, about 292 years; a larger count would overflow when converted
    // to nanoseconds.
    options.push_back(vqaccess::WithTimeout(std::chrono::seconds(std::min(*seconds, kMaxSeconds))));
  }
  options.insert(options.end(), extra.begin(), extra.end());
  return vqaccess::New(options);
}

}  // namespace talvane
