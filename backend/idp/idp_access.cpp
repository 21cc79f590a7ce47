/*
 * Turns the page's form into an access object for the appliance. parseApplianceHost first splits
 * the host field into host and port; newVQAccess then adds the remaining form fields and the time
 * limit as options and hands the list to the client. A failure in the host field or the time-out
 * ends the work before the client is built.
 */
#include "backend/idp/idp_access.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "backend/form_numbers.hpp"
#include "common/port.hpp"
#include "common/quote.hpp"

namespace talvane {
namespace {

bool startsWithFold(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // tolower is undefined for negative values, which a plain char above 127 can be, hence
           // the casts.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

Result<ApplianceAddress> parseApplianceHost(std::string_view text) {
  // Quotes the field as typed, not the part left after trimming.
  const auto refuse = [text](std::string_view why) {
    return fail(fmt::format("IdP host {}: {}", quote(text), why));
  };
  std::string_view host = text;
  if (startsWithFold(host, "http://")) {
    return refuse("the appliance is reached over HTTPS only; write https:// or the bare host");
  }
  if (startsWithFold(host, "https://")) host.remove_prefix(std::string_view("https://").size());
  // One slash goes; "idp.example//" keeps the other and is refused as a path.
  if (host.ends_with('/')) host.remove_suffix(1);
  if (host.find('/') != std::string_view::npos)
    return refuse("give the host (and port) only, no path");

  ApplianceAddress address;
  // "[v6]:port", "name:port"; a bare IPv6 literal (several colons) stays as it is.
  const std::size_t close = host.starts_with('[') ? host.find(']') : std::string_view::npos;
  const std::size_t colon = host.rfind(':');
  // In "[::1]:8443" the bracket is at 4 and the last colon at 5, so a port follows; in "fe80::1"
  // the first and last colon differ, so none does.
  const bool hasPort =
      colon != std::string_view::npos &&
      (close != std::string_view::npos ? colon == close + 1 : host.find(':') == colon);
  if (hasPort) {
    const std::string_view port = host.substr(colon + 1);
    const auto number = parsePort(port);
    if (!number || *number == 0) return refuse(fmt::format("not a port: {}", quote(port)));
    address.Port = *number;
    host = host.substr(0, colon);
  }
  address.Host = std::string(host);
  return address;
}

Result<vqaccess::VQAccess> newVQAccess(const RequestForm& form,
                                       std::vector<vqaccess::Option> extra) {
  auto address = parseApplianceHost(form.ApplianceHost);
  if (!address) return fail(address.error());
  std::vector<vqaccess::Option> options = {
      vqaccess::WithHost(address->Host), vqaccess::WithPort(address->Port),
      vqaccess::WithSSL(true),           vqaccess::WithSelfSignedCert(false),
      vqaccess::WithRealm(form.Realm),   vqaccess::WithAppCredentials(form.AppID, form.AppKey),
      vqaccess::WithCAFile(form.CaFile),
  };
  if (!form.Timeout.empty()) {
    Result<std::chrono::seconds> seconds = timeoutSeconds(form.Timeout);
    if (!seconds) return fail(std::move(seconds.error()));
    options.push_back(vqaccess::WithTimeout(*seconds));
  }
  options.insert(options.end(), extra.begin(), extra.end());
  return vqaccess::New(options);
}

}  // namespace talvane
