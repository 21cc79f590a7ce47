#include "backend/radius/connection.hpp"

#include <optional>
#include <string_view>

#include "backend/form_numbers.hpp"
#include "backend/radius/accounting.hpp"

namespace talvane {
namespace {

struct ConnectionFields {
  std::string_view host, port, secret, timeout, retries;
};

// Both forms name their connection fields alike.
template <class Form>
ConnectionFields fieldsOf(const Form& form) {
  return {.host = form.RadiusHost,
          .port = form.Port,
          .secret = form.SharedSecret,
          .timeout = form.Timeout,
          .retries = form.Retries};
}

std::string_view orDefault(std::string_view text, std::string_view fallback) {
  return text.empty() ? fallback : text;
}

Result<RadiusConnection> parse(const ConnectionFields& fields, bool messageAuthenticator,
                               std::string_view defaultPort = kDefaultPort) {
  if (fields.secret.empty()) {
    return fail(std::string(kEmptySharedSecret.name), &kEmptySharedSecret);
  }
  const std::optional<std::int64_t> port = wholeNumber(orDefault(fields.port, defaultPort));
  if (!port || *port < 1 || *port > 65535) return fail("port must be a number from 1 to 65535");
  Result<std::chrono::seconds> timeout = timeoutSeconds(orDefault(fields.timeout, kDefaultTimeout));
  if (!timeout) return fail(std::move(timeout.error()));
  const std::optional<std::int64_t> attempts =
      wholeNumber(orDefault(fields.retries, kDefaultRetries));
  if (!attempts || *attempts < 1) return fail("retries must be a whole number, at least 1");
  if (*attempts > kMaxAttempts) return fail("retries must be at most 100");
  return RadiusConnection{.Host = std::string(orDefault(fields.host, kDefaultHost)),
                          .Port = static_cast<std::uint16_t>(*port),
                          .SharedSecret = std::string(fields.secret),
                          .Timeout = *timeout,
                          .Attempts = *attempts,
                          .MessageAuthenticator = messageAuthenticator};
}

}  // namespace

Result<RadiusConnection> connectionOf(const AuthRequestForm& form) {
  return parse(fieldsOf(form), form.MessageAuth);
}

Result<RadiusConnection> connectionOf(const RadiusProbeForm& form) {
  return parse(fieldsOf(form), true);
}

Result<RadiusConnection> connectionOf(const AccountingRequestForm& form) {
  return parse(fieldsOf(form), form.MessageAuth, kDefaultAccountingPort);
}

radius::Client newRadiusClient(const RadiusConnection& connection) {
  radius::Client client = radius::client::New(connection.Host, connection.SharedSecret);
  client.AuthPort = connection.Port;
  client.Timeout = connection.Timeout;
  client.Retries = connection.Attempts;
  return client;
}

void prepareValues(AuthRequestForm& form) {
  if (form.RadiusHost.empty()) form.RadiusHost = kDefaultHost;
  if (form.Port.empty()) form.Port = kDefaultPort;
  if (form.Timeout.empty()) form.Timeout = kDefaultTimeout;
  if (form.Retries.empty()) form.Retries = kDefaultRetries;
}

}  // namespace talvane
