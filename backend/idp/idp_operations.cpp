/*
 * Runs the appliance tests and keeps a record of the latest one. Each public operation passes run
 * its name, the form and a lambda with the client call; run logs the start, builds the access
 * object, makes the call, stores the details and logs the outcome. An observer fills the trace
 * during the call, and detailsOf turns it into the record that GetIdpRequestDetails hands out. One
 * mutex guards that record and the test transport, and it is not held while a request runs.
 */
#include "backend/idp/idp_operations.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "backend/idp/idp_access.hpp"
#include "common/json.hpp"
#include "common/log.hpp"

namespace talvane {
namespace {

using vqaccess::client::RequestTrace;

// The form's secrets, masked in every text that leaves the operation other
// than its answer: log lines (an error may quote an answer that echoes the
// request) and the request details.
Redactor formRedactor(const RequestForm& form) {
  return Redactor({form.AppKey, form.Password, form.Pin, form.OTP});
}

// The request body with the values of the secret-carrying members ("token",
// "otp") masked, written again in the same compact form.
std::string maskBody(const std::string& body) {
  if (body.empty()) return body;
  auto parsed = json::parse(body);
  if (!parsed || !parsed->is_object()) return body;
  json::Ordered object = json::Ordered::parse(body);
  bool masked = false;
  for (const char* key : {"token", "otp"}) {
    if (auto it = object.find(key); it != object.end() && it->is_string()) {
      *it = std::string(kSecretMask);
      masked = true;
    }
  }
  // A body with nothing to mask is returned byte for byte instead of being written anew.
  return masked ? json::dump(object) : body;
}

// Without a trace the record holds just the operation and the error, and Available stays false.
IdpRequestDetails detailsOf(std::string_view operation, const std::optional<RequestTrace>& trace,
                            const Status& status, const Redactor& redact) {
  IdpRequestDetails d;
  d.Operation = std::string(operation);
  if (!status) d.Error = redact(status.error().text());
  if (!trace) return d;
  d.Available = true;
  d.Method = trace->Method;
  d.URL = trace->URL;
  for (const auto& header : trace->Headers) d.Headers.push_back({header.name, header.value});
  d.Body = redact(maskBody(trace->Body));
  d.StringToSign = trace->StringToSign;
  // The signed text can end with the body. That tail is swapped for the masked body, so that both
  // fields show the same text; the redaction below then covers secrets elsewhere in it.
  if (!trace->Body.empty() && d.StringToSign.ends_with(trace->Body)) {
    d.StringToSign.resize(d.StringToSign.size() - trace->Body.size());
    d.StringToSign += d.Body;
  }
  d.StringToSign = redact(std::move(d.StringToSign));
  d.RequestID = trace->RequestID;
  d.Status = trace->Status;
  d.StatusLine = trace->StatusLine;
  d.ResponseHeaders = headersOf(trace->ResponseHeaders, redact);
  d.ResponseBody = showAnswerBody(trace->ResponseBody, redact);
  d.ElapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(trace->Elapsed).count();
  return d;
}

}  // namespace

std::string renderMasked(const RequestForm& form) {
  // The doubled braces print one literal brace each. The mask has a fixed length, so an empty
  // secret looks like a filled one.
  return fmt::format("{{{} {} {} {} {} {} {} {} {} {}}}", form.ApplianceHost, form.Realm,
                     form.AppID, kSecretMask, form.Timeout, form.Username, kSecretMask, kSecretMask,
                     kSecretMask, form.FactorID);
}

// Call takes the access object and returns an answer with a status. The caller gets the error text
// unmasked, while the log lines and the details get it through the redactor.
template <class Answer, class Call>
Result<Answer> IdpOperations::run(std::string_view name, const RequestForm& form, bool logAnswer,
                                  Call call) {
  const Redactor redact = formRedactor(form);
  log::print(redact(fmt::format("[{}] host={} realm={} user={}", name, form.ApplianceHost,
                                form.Realm, form.Username)));

  // The observer writes to this local by reference; a later report replaces an earlier one, and it
  // stays empty when nothing was reported.
  std::optional<RequestTrace> trace;
  std::vector<vqaccess::Option> extra = {
      vqaccess::WithRequestObserver([&trace](const RequestTrace& t) { trace = t; })};
  {
    // The lock ends with this block: remember takes the same mutex, which is not recursive, and a
    // slow call must not block readers of the details.
    std::lock_guard lock(mu_);
    if (testTransport_) {
      extra.push_back(vqaccess::WithPort(testTransport_->port));
      extra.push_back(vqaccess::WithCAFileForTests(testTransport_->caFile));
    }
  }
  auto access = newVQAccess(form, std::move(extra));
  if (!access) {
    log::print(redact(fmt::format("[{}] error creating client: {}", name, access.error().text())));
    remember(detailsOf(name, std::nullopt, fail(access.error()), redact));
    return fail(access.error());
  }

  auto [answer, status] = call(*access);
  // Stored before the status is looked at, so a failed call leaves its details too. With
  // operations in parallel the last to get here wins.
  remember(detailsOf(name, trace, status, redact));
  if (!status) {
    log::print(redact(fmt::format("[{}] error: {}", name, status.error().text())));
    return fail(status.error());
  }
  // Only ValidateUser and GetFactors ask for the answer in the log.
  if (logAnswer) {
    log::print(redact(fmt::format("[{}] success: {}", name, json::dump(json::toJson(answer)))));
  } else {
    log::print(fmt::format("[{}] success", name));
  }
  return answer;
}

void IdpOperations::remember(IdpRequestDetails details) {
  std::lock_guard lock(mu_);
  details_ = std::move(details);
}

// Returns a copy made under the lock, so a running operation cannot change it afterwards.
IdpRequestDetails IdpOperations::GetIdpRequestDetails() const {
  std::lock_guard lock(mu_);
  return details_;
}

void IdpOperations::setTransportForTests(std::optional<TestTransport> transport) {
  std::lock_guard lock(mu_);
  testTransport_ = std::move(transport);
}

Result<vqaccess::response::ResponseObject> IdpOperations::ValidateUser(RequestForm form) {
  // This operation logs the form as well. The redactor runs over the masked rendering to catch a
  // secret that was typed into another field.
  log::print(formRedactor(form)("[ValidateUser] " + renderMasked(form)));
  return run<vqaccess::response::ResponseObject>(
      "ValidateUser", form, true,
      [&](const vqaccess::VQAccess& a) { return a.ValidateUser(form.Realm, form.Username); });
}

Result<vqaccess::response::ResponseObject> IdpOperations::ValidatePassword(RequestForm form) {
  return run<vqaccess::response::ResponseObject>(
      "ValidatePassword", form, false, [&](const vqaccess::VQAccess& a) {
        return a.ValidateUserByDomain(form.Realm, form.Username, form.Password);
      });
}

Result<vqaccess::response::ResponseObject> IdpOperations::ValidatePin(RequestForm form) {
  return run<vqaccess::response::ResponseObject>(
      "ValidatePin", form, false, [&](const vqaccess::VQAccess& a) {
        return a.ValidatePin(form.Realm, form.Username, form.Pin);
      });
}

Result<vqaccess::response::ValidateOTPResponse> IdpOperations::ValidateOtp(RequestForm form) {
  return run<vqaccess::response::ValidateOTPResponse>(
      "ValidateOtp", form, false, [&](const vqaccess::VQAccess& a) {
        return a.ValidateOTP(form.Realm, form.Username, form.OTP);
      });
}

Result<vqaccess::response::ResponseObject> IdpOperations::ValidateYubikey(RequestForm form) {
  return run<vqaccess::response::ResponseObject>(
      "ValidateYubikey", form, false, [&](const vqaccess::VQAccess& a) {
        return a.ValidateYubicoOTP(form.Realm, form.Username, form.Password);
      });
}

Result<vqaccess::response::FactorsResponse> IdpOperations::GetFactors(RequestForm form) {
  return run<vqaccess::response::FactorsResponse>(
      "GetFactors", form, true,
      [&](const vqaccess::VQAccess& a) { return a.GetFactors(form.Realm, form.Username); });
}

Result<vqaccess::response::ResponseObject> IdpOperations::GetUserProfile(RequestForm form) {
  return run<vqaccess::response::ResponseObject>(
      "GetUserProfile", form, false,
      [&](const vqaccess::VQAccess& a) { return a.GetUserProfile(form.Realm, form.Username); });
}

}  // namespace talvane
