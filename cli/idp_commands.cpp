// idp <operation>: one request to the IdP appliance's REST API.
#include <fmt/format.h>

#include <algorithm>

#include "backend/form_numbers.hpp"
#include "backend/idp/automation_transport.hpp"
#include "backend/idp/idp_operations.hpp"
#include "cli/invocation.hpp"
#include "common/quote.hpp"

namespace talvane::cli {
namespace {

// The one secret an operation sends besides the application key.
struct SecretInput {
  std::string RequestForm::*member;
  const char* envOption;
  const char* prompt;
};

struct IdpCommand {
  std::string_view action;
  std::optional<SecretInput> secret;
  // Calls the operation and gives its answer as JSON and its status member.
  Result<std::pair<json::Ordered, std::string>> (*call)(IdpOperations&, RequestForm);
};

template <auto Operation>
Result<std::pair<json::Ordered, std::string>> callOperation(IdpOperations& idp, RequestForm form) {
  auto answer = (idp.*Operation)(std::move(form));
  if (!answer) return fail(std::move(answer.error()));
  return std::pair{json::toJson(*answer), answer->Status.value_or("")};
}

const IdpCommand kCommands[] = {
    {"user", std::nullopt, callOperation<&IdpOperations::ValidateUser>},
    {"password", SecretInput{&RequestForm::Password, "password-env", "Password"},
     callOperation<&IdpOperations::ValidatePassword>},
    {"pin", SecretInput{&RequestForm::Pin, "pin-env", "PIN"},
     callOperation<&IdpOperations::ValidatePin>},
    {"otp", SecretInput{&RequestForm::OTP, "otp-env", "One-time password"},
     callOperation<&IdpOperations::ValidateOtp>},
    {"yubikey", SecretInput{&RequestForm::Password, "otp-env", "YubiKey one-time password"},
     callOperation<&IdpOperations::ValidateYubikey>},
    {"factors", std::nullopt, callOperation<&IdpOperations::GetFactors>},
    {"profile", std::nullopt, callOperation<&IdpOperations::GetUserProfile>},
};

const IdpCommand* commandNamed(std::string_view action) {
  auto found = std::ranges::find(kCommands, action, &IdpCommand::action);
  return found == std::end(kCommands) ? nullptr : &*found;
}

Result<RequestForm> requestForm(const Invocation& run, const IdpCommand& command) {
  IdpConfig preset;
  if (auto name = run.options.value("preset")) {
    auto stored = run.presets.idpPreset(*name);
    if (!stored) return fail(stored.error());
    preset = std::move(*stored);
  }
  RequestForm form;
  form.ApplianceHost = run.setting("host", preset.Host);
  form.Realm = run.setting("realm", preset.Realm);
  form.AppID = run.setting("app-id", preset.AppId);
  form.Timeout = run.setting("timeout", preset.Timeout.empty() ? "10" : preset.Timeout);
  form.Username = run.setting("user", "");
  form.CaFile = run.setting("ca-file", preset.CaFile);
  if (form.ApplianceHost.empty()) return fail("no appliance host: give --preset or --host");
  if (auto checked = boundedNumber("timeout", form.Timeout, 1, kMaxTimeout.count()); !checked) {
    return fail(checked.error());
  }
  auto appKey = run.secret("app-key-env", preset.AppKey, "Application key");
  if (!appKey) return fail(appKey.error());
  form.AppKey = std::move(*appKey);
  if (command.secret) {
    auto secret = run.secret(command.secret->envOption, "", command.secret->prompt);
    if (!secret) return fail(secret.error());
    form.*(command.secret->member) = std::move(*secret);
  }
  return form;
}

// The answer's members, one a line, texts as they are and the rest as JSON.
std::string membersOf(const json::Ordered& answer) {
  std::string text;
  for (const auto& [key, value] : answer.items()) {
    const std::string shown = value.is_string() ? value.get<std::string>() : json::dump(value);
    text += fmt::format("  {}: {}\n", key, escapeControls(shown));
  }
  return text;
}

// Whether the appliance's status word says yes; an answer without one is a
// plain 2xx answer (the factors, a profile).
bool succeeded(std::string status) {
  std::ranges::transform(status, status.begin(), [](unsigned char c) { return std::tolower(c); });
  constexpr std::string_view kYes[] = {"",       "ok",       "success", "succeeded",
                                       "accept", "accepted", "valid",   "approved"};
  return std::ranges::find(kYes, status) != std::end(kYes);
}

}  // namespace

std::optional<std::vector<OptionSpec>> idpOptions(std::string_view action) {
  const IdpCommand* command = commandNamed(action);
  if (command == nullptr) return std::nullopt;
  std::vector<OptionSpec> specs = {{"preset", true}, {"host", true},        {"realm", true},
                                   {"app-id", true}, {"app-key-env", true}, {"timeout", true},
                                   {"user", true},   {"ca-file", true}};
  if (command->secret) specs.push_back({command->secret->envOption, true});
  return specs;
}

int idpCommand(Invocation& run, std::string_view action) {
  const IdpCommand& command = *commandNamed(action);
  auto form = requestForm(run, command);
  if (!form) return run.usageError(form.error());

  IdpOperations idp;
  // Under test automation the requests may go to a loopback fake appliance.
  const auto variable = [&run](const char* name) { return run.terminal.environment(name); };
  const auto port = variable("TALVANE_TEST_IDP_PORT");
  const auto ca = variable("TALVANE_TEST_IDP_CA");
  auto transport =
      automationIdpTransport(variable("TALVANE_AUTOMATION") == "1", port ? port->c_str() : nullptr,
                             ca ? ca->c_str() : nullptr);
  if (!transport) return run.usageError(transport.error());
  if (*transport) idp.setTransportForTests(std::move(**transport));

  const std::string host = form->ApplianceHost;
  auto answer = command.call(idp, std::move(*form));
  const IdpRequestDetails details = idp.GetIdpRequestDetails();
  json::Ordered document = {{"operation", details.Operation},
                            {"url", details.URL},
                            {"status", details.Status},
                            {"timeMs", details.ElapsedMs}};
  if (!answer) {
    // The details' text has the form's secrets masked, should the peer echo one.
    const std::string error = details.Error.empty() ? answer.error().text() : details.Error;
    document["error"] = error;
    const bool answered = details.Status != 0;
    const std::string text =
        answered ? fmt::format("HTTP {} from {}: {}\n", details.Status, details.URL,
                               escapeControls(error))
                 : fmt::format("No answer from {}: {}\n", details.URL.empty() ? host : details.URL,
                               escapeControls(error));
    run.print(text, document);
    return answered ? kExitRejected : kExitNoAnswer;
  }
  const auto& [record, status] = *answer;
  document["answer"] = record;
  run.print(fmt::format("{} (HTTP {} from {} in {} ms)\n{}",
                        status.empty() ? "no status" : escapeControls(status), details.Status,
                        details.URL, details.ElapsedMs, membersOf(record)),
            document);
  return succeeded(status) ? kExitOk : kExitRejected;
}

}  // namespace talvane::cli
