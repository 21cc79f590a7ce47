// ciam alive|session|password: the CIAM service's RADIUS-session API.
#include <fmt/format.h>

#include "backend/ciam/ciam_operations.hpp"
#include "cli/invocation.hpp"
#include "common/quote.hpp"

namespace talvane::cli {
namespace {

// The service's settings and the name the log shows for them.
struct Service {
  CiamConfig settings;
  std::string name;
};

Result<Service> serviceOf(const Invocation& run) {
  Service service;
  if (auto name = run.options.value("preset")) {
    auto stored = run.presets.ciamPreset(*name);
    if (!stored) return fail(stored.error());
    service = {std::move(*stored), *name};
  }
  CiamConfig& s = service.settings;
  s.Host = run.setting("host", s.Host);
  s.Tenant = run.setting("tenant", s.Tenant);
  s.Workspace = run.setting("workspace", s.Workspace);
  s.ClientID = run.setting("client-id", s.ClientID);
  s.CaFile = run.setting("ca-file", s.CaFile);
  if (auto port = run.options.value("port")) {
    auto number = boundedNumber("port", *port, 1, 65535);
    if (!number) return fail(number.error());
    s.Port = *number;
  }
  if (s.Host.empty()) return fail("no service host: give --preset or --host");
  if (s.Port == 0) s.Port = 443;
  return service;
}

Status needClientSecret(const Invocation& run, Service& service) {
  auto secret = run.secret("client-secret-env", service.settings.ClientSecret, "Client secret");
  if (!secret) return fail(secret.error());
  service.settings.ClientSecret = std::move(*secret);
  return {};
}

// A failed call: 2 when nothing came back, else 1 (the service's error answer).
int callFailed(const Invocation& run, const Error& error) {
  const bool answered = !error.is(kCiamUnanswered);
  const std::string text = answered ? "Error answer: " : "No answer: ";
  run.print(text + escapeControls(error.text()) + "\n", {{"error", error.text()}});
  return answered ? kExitRejected : kExitNoAnswer;
}

// "201 Created\n\n..." gives 201.
int statusOf(const std::string& response) {
  return std::atoi(response.substr(0, response.find(' ')).c_str());
}

int alive(Invocation& run, const Service& service) {
  CiamOperations ciam(run.presets);
  auto answer = ciam.CiamAliveWith(service.settings);
  if (!answer) return callFailed(run, answer.error());
  const int status = statusOf(*answer);
  run.print(escapeControls(*answer) + "\n", {{"status", status}, {"response", *answer}});
  return status >= 200 && status < 300 ? kExitOk : kExitRejected;
}

int session(Invocation& run, Service& service, bool withPassword) {
  const std::string identifier = run.setting("user", "");
  if (identifier.empty()) return run.usageError("no user: give --user");
  if (Status got = needClientSecret(run, service); !got) return run.usageError(got.error());
  CiamOperations ciam(run.presets);
  Result<CiamSessionResult> answer;
  if (withPassword) {
    auto password = run.secret("password-env", "", "Password");
    if (!password) return run.usageError(password.error());
    answer = ciam.CiamSubmitPasswordWith(service.settings, service.name, identifier, *password);
  } else {
    answer = ciam.CiamCreateSessionWith(service.settings, service.name, {identifier}, std::nullopt);
  }
  if (!answer) return callFailed(run, answer.error());
  json::Ordered document = json::toJson(*answer);
  document["status"] = statusOf(answer->Response);
  run.print(escapeControls(answer->Response) + "\n", document);
  return kExitOk;
}

}  // namespace

std::optional<std::vector<OptionSpec>> ciamOptions(std::string_view action) {
  std::vector<OptionSpec> specs = {{"preset", true}, {"host", true},      {"port", true},
                                   {"tenant", true}, {"workspace", true}, {"ca-file", true}};
  if (action == "alive") return specs;
  specs.insert(specs.end(), {{"client-id", true}, {"client-secret-env", true}, {"user", true}});
  if (action == "session") return specs;
  specs.push_back({"password-env", true});
  if (action == "password") return specs;
  return std::nullopt;
}

int ciamCommand(Invocation& run, std::string_view action) {
  auto service = serviceOf(run);
  if (!service) return run.usageError(service.error());
  if (action == "alive") return alive(run, *service);
  return session(run, *service, action == "password");
}

}  // namespace talvane::cli
