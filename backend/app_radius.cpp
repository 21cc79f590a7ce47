// The RADIUS test operations: one Access-Request per call, following
// challenge sequences through the remembered response's State.
#include "backend/app.hpp"
#include "backend/radius.hpp"
#include "backend/state.hpp"
#include "common/format.hpp"
#include "common/log.hpp"

namespace talvane {

// Sends one request and remembers the reply for the next call. The form is taken by value, so
// changes made while preparing it never reach the caller.
Result<RadiusResponse> App::Auth(AuthRequestForm form) {
  log::printf("[Auth] host={} port={} user={}", form.RadiusHost, form.Port, form.Username);
  prepareValues(form);
  if (form.SharedSecret.empty()) {
    log::print("[Auth] error: shared secret is empty");
    return fail("shared secret cannot be empty");
  }

  // A first packet carries no State even if an earlier exchange is still remembered; otherwise a
  // new login would continue an old challenge.
  radius::AttributePtr state = isFirstPacket(form.State) ? nullptr : getPreviousState();
  radius::Packet request = buildAccessRequest(form.Username, form.Password, form.Attributes, state);
  // Servers hardened against BlastRADIUS (CVE-2024-3596) silently drop
  // Access-Requests without Message-Authenticator.
  radius::packet::SetMessageAuthenticator(request, form.MessageAuth);
  const radius::Client client = newRadiusClient(form);

  auto response = client.Authenticate(radius::Context(), request);
  if (!response) {
    Error error = std::move(response.error());
    // The kind of error is tested before the error is moved into the wrapped one.
    if (error.is(kTimeout)) {
      log::printf("[Auth] timeout: {}", error.text());
      return fail(Error::wrap("request timed out: ", std::move(error)));
    }
    log::printf("[Auth] error: {}", error.text());
    return fail(std::move(error));
  }

  // These values are read before the next statement moves the response away. Only a received
  // response is remembered: after a timeout or other error the previous one stays in place.
  RadiusResponse answer{response->TypeName(), response->GetAttributeValue("State"),
                        response->GetAttributeValue("Reply-Message")};
  setPreviousPacket(std::move(*response));
  log::printf("[Auth] {}: replyMessage={} state={}", quote(answer.Response),
              quote(answer.ReplyMessage), quote(answer.State));
  return answer;
}

// Forgets the remembered response, so its State is no longer there for a later Auth to pick up.
std::string App::ClearPacket() {
  clearPreviousPacket();
  return "Package Cleared!";
}

}  // namespace talvane
