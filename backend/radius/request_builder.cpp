/*
 * Turns the form's text into the numbers, the packet and the client that a RADIUS request needs.
 * prepareValues has to run first, because a blank number field otherwise reads as 0. Nothing here
 * reports an error: unreadable numbers become 0 and attributes that cannot be added are skipped,
 * so a caller that wants to refuse bad input must check the values itself.
 */
#include "backend/radius/request_builder.hpp"

#include <charconv>
#include <limits>
#include <string_view>

#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/packet/access.hpp"

namespace talvane {
namespace {

// from_chars accepts a minus but no plus, so a plus is removed first; "+-5" is refused because it
// would otherwise read as -5. "+7" gives 7, while "12s", an empty text and a number beyond 64 bits
// give 0.
std::int64_t decimalOrZero(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return 0;
  }
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, value);
  return problem == std::errc() && stop == end && !text.empty() ? value : 0;
}

std::chrono::nanoseconds saturatingSeconds(std::int64_t seconds) {
  using limits = std::numeric_limits<std::chrono::nanoseconds::rep>;
  constexpr std::int64_t kPerSecond = 1'000'000'000;
  // Compares before multiplying, since the conversion to nanoseconds could overflow. With a 64-bit
  // count, 9223372036 seconds still converts and one more gives the maximum.
  if (seconds > limits::max() / kPerSecond) return std::chrono::nanoseconds::max();
  if (seconds < limits::min() / kPerSecond) return std::chrono::nanoseconds::min();
  return std::chrono::seconds(seconds);
}

}  // namespace

void prepareValues(AuthRequestForm& form) {
  if (form.RadiusHost.empty()) form.RadiusHost = "127.0.0.1";
  if (form.Port.empty()) form.Port = "1812";
  if (form.Timeout.empty()) form.Timeout = "10";
  if (form.Retries.empty()) form.Retries = "3";
}

std::int64_t portInt(const AuthRequestForm& form) { return decimalOrZero(form.Port); }
std::int64_t timeoutInt(const AuthRequestForm& form) { return decimalOrZero(form.Timeout); }
std::int64_t retriesInt(const AuthRequestForm& form) { return decimalOrZero(form.Retries); }

radius::Packet buildAccessRequest(const std::string& userName, const std::string& password,
                                  const std::map<std::string, std::string>& attributes,
                                  radius::AttributePtr state) {
  radius::Packet request =
      radius::packet::NewAccessRequest(userName, password, radius::DefaultDictionary());
  // Attributes go in by sorted name, one value per name, not in the order they were entered.
  for (const auto& [name, value] : attributes) {
    (void)request.AddAttributeByName(name, value);  // what does not fit is left out
  }
  if (state) request.AddAttribute(std::move(state));
  return request;
}

radius::Client newRadiusClient(const AuthRequestForm& form) {
  radius::Client client = radius::client::New(form.RadiusHost, form.SharedSecret);
  client.AuthPort = portInt(form);
  client.Timeout = saturatingSeconds(timeoutInt(form));
  client.Retries = retriesInt(form);
  return client;
}

}  // namespace talvane
