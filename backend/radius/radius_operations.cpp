#include "backend/radius/radius_operations.hpp"

#include "backend/radius/request_builder.hpp"
#include "common/log.hpp"
#include "common/quote.hpp"

namespace talvane {

Result<RadiusResponse> RadiusOperations::Auth(AuthRequestForm form) {
  log::printf("[Auth] host={} port={} user={}", form.RadiusHost, form.Port, form.Username);
  prepareValues(form);
  if (form.SharedSecret.empty()) {
    log::print("[Auth] error: shared secret is empty");
    return fail("shared secret cannot be empty");
  }

  radius::AttributePtr state =
      memory_.isFirstPacket(form.State) ? nullptr : memory_.getPreviousState();
  radius::Packet request = buildAccessRequest(form.Username, form.Password, form.Attributes, state);
  // Servers hardened against BlastRADIUS (CVE-2024-3596) silently drop
  // Access-Requests without Message-Authenticator.
  radius::packet::SetMessageAuthenticator(request, form.MessageAuth);
  const radius::Client client = newRadiusClient(form);

  auto response = client.Authenticate(radius::Context(), request);
  if (!response) {
    Error error = std::move(response.error());
    if (error.is(kTimeout)) {
      log::printf("[Auth] timeout: {}", error.text());
      return fail(Error::wrap("request timed out: ", std::move(error)));
    }
    log::printf("[Auth] error: {}", error.text());
    return fail(std::move(error));
  }

  RadiusResponse answer{response->TypeName(), response->GetAttributeValue("State"),
                        response->GetAttributeValue("Reply-Message")};
  memory_.setPreviousPacket(std::move(*response));
  log::printf("[Auth] {}: replyMessage={} state={}", quote(answer.Response),
              quote(answer.ReplyMessage), quote(answer.State));
  return answer;
}

std::string RadiusOperations::ClearPacket() {
  memory_.clearPreviousPacket();
  return "Package Cleared!";
}

}  // namespace talvane
