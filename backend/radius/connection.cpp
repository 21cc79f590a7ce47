#include "backend/radius/connection.hpp"

#include <arpa/inet.h>

#include <optional>
#include <string_view>

#include "backend/form_numbers.hpp"

namespace talvane {
namespace {

struct ConnectionFields {
  std::string_view host, port, secret, timeout, retries;
  bool messageAuthenticator;
};

// A bare IPv6 literal ("::1", "fe80::1%eth0") in brackets, as the client
// takes it; any other host as it is.
std::string clientHost(const std::string& host) {
  if (host.find(':') == std::string::npos || host.starts_with('[')) return host;
  const std::string address = host.substr(0, host.find('%'));
  in6_addr parsed{};
  return ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1 ? "[" + host + "]" : host;
}

std::string_view orDefault(std::string_view text, std::string_view fallback) {
  return text.empty() ? fallback : text;
}

Result<RadiusConnection> parse(const ConnectionFields& fields) {
  if (fields.secret.empty()) {
    return fail(std::string(kEmptySharedSecret.name), &kEmptySharedSecret);
  }
  const std::optional<std::int64_t> port = wholeNumber(orDefault(fields.port, "1812"));
  if (!port || *port < 1 || *port > 65535) return fail("port must be a number from 1 to 65535");
  Result<std::chrono::seconds> timeout = timeoutSeconds(orDefault(fields.timeout, "10"));
  if (!timeout) return fail(std::move(timeout.error()));
  const std::optional<std::int64_t> attempts = wholeNumber(orDefault(fields.retries, "3"));
  if (!attempts || *attempts < 1) return fail("retries must be a whole number, at least 1");
  if (*attempts > kMaxAttempts) return fail("retries must be at most 100");
  return RadiusConnection{.Host = std::string(orDefault(fields.host, "127.0.0.1")),
                          .Port = static_cast<std::uint16_t>(*port),
                          .SharedSecret = std::string(fields.secret),
                          .Timeout = *timeout,
                          .Attempts = *attempts,
                          .MessageAuthenticator = fields.messageAuthenticator};
}

}  // namespace

Result<RadiusConnection> connectionOf(const AuthRequestForm& form) {
  return parse({.host = form.RadiusHost,
                .port = form.Port,
                .secret = form.SharedSecret,
                .timeout = form.Timeout,
                .retries = form.Retries,
                .messageAuthenticator = form.MessageAuth});
}

Result<RadiusConnection> connectionOf(const RadiusProbeForm& form) {
  return parse({.host = form.RadiusHost,
                .port = form.Port,
                .secret = form.SharedSecret,
                .timeout = form.Timeout,
                .retries = form.Retries,
                .messageAuthenticator = true});
}

radius::Client newRadiusClient(const RadiusConnection& connection) {
  radius::Client client = radius::client::New(clientHost(connection.Host), connection.SharedSecret);
  client.AuthPort = connection.Port;
  client.Timeout = connection.Timeout;
  client.Retries = connection.Attempts;
  return client;
}

}  // namespace talvane
