#include "backend/radius/request_builder.hpp"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <string_view>

#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/packet/access.hpp"

namespace talvane {
namespace {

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
  if (seconds > limits::max() / kPerSecond) return std::chrono::nanoseconds::max();
  if (seconds < limits::min() / kPerSecond) return std::chrono::nanoseconds::min();
  return std::chrono::seconds(seconds);
}

// Why AddAttributeByName refused the attribute, in words for the screen.
std::string leftOutReason(const radius::Dictionary& dictionary, const std::string& name,
                          const Error& error) {
  const radius::AttributeTypePtr entry = dictionary.AttributeByName(name);
  if (!entry) return "the dictionary has no attribute of this name";
  if (entry->VendorID == radius::kStandardVendor && entry->Code == radius::kTunnelPasswordType) {
    return "only servers send Tunnel-Password, salt-encrypted (RFC 2868 §3.5)";
  }
  if (radius::valueKindOf(entry->TypeName) == radius::ValueKind::Octets) {
    return fmt::format("its values are raw octets ({}), which cannot be typed as text",
                       entry->TypeName);
  }
  // "setting value for attribute 6: cannot parse integer attribute value: x"
  return error.cause() != nullptr ? error.cause()->text() : error.text();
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
                                  radius::AttributePtr state,
                                  std::vector<RadiusLeftOutAttribute>* leftOut) {
  radius::Packet request =
      radius::packet::NewAccessRequest(userName, password, radius::DefaultDictionary());
  for (const auto& [name, value] : attributes) {
    if (auto added = request.AddAttributeByName(name, value); !added && leftOut != nullptr) {
      leftOut->push_back({name, leftOutReason(*request.Dict, name, added.error())});
    }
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
