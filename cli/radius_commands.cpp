// radius auth, radius acct, radius status, and radius coa and radius disconnect.
#include <fmt/format.h>

#include <algorithm>

#include "backend/form_numbers.hpp"
#include "backend/radius/connection.hpp"
#include "backend/radius/dynamic_authorization.hpp"
#include "backend/radius/radius_operations.hpp"
#include "backend/radius/request_builder.hpp"
#include "cli/auth_load.hpp"
#include "cli/invocation.hpp"
#include "common/quote.hpp"

namespace talvane::cli {
namespace {

// Challenge rounds a single run answers before it gives up.
constexpr int kMaxChallengeRounds = 10;

const std::vector<OptionSpec> kConnectionOptions = {
    {"preset", true},     {"host", true},    {"port", true},
    {"secret-env", true}, {"timeout", true}, {"retries", true},
};

// Which of the preset's ports a command sends to.
enum class PresetPort { Authentication, Accounting };

// The server's settings: the preset's, each replaced by its option when given.
Result<AuthRequestForm> connectionForm(const Invocation& run,
                                       PresetPort port = PresetPort::Authentication) {
  RadiusConfig preset;
  if (auto name = run.options.value("preset")) {
    auto stored = run.presets.radiusPreset(*name);
    if (!stored) return fail(stored.error());
    preset = std::move(*stored);
  }
  AuthRequestForm form;
  form.RadiusHost = run.setting("host", preset.Host);
  const std::int64_t stored = port == PresetPort::Accounting ? preset.AcctPort : preset.Port;
  const std::string fallback =
      port == PresetPort::Accounting ? std::string(kDefaultAccountingPort) : "";
  form.Port = run.setting("port", stored != 0 ? std::to_string(stored) : fallback);
  form.Timeout = run.setting("timeout", preset.Timeout);
  form.Retries = run.setting("retries", preset.Retries);
  form.MessageAuth = preset.MessageAuth || run.options.has("message-auth");
  prepareValues(form);
  for (const auto& [option, text, high] : {std::tuple{"port", form.Port, 65535LL},
                                           {"timeout", form.Timeout, kMaxTimeout.count()},
                                           {"retries", form.Retries, kMaxAttempts}}) {
    if (auto checked = boundedNumber(option, text, 1, high); !checked) {
      return fail(checked.error());
    }
  }
  auto secret = run.secret("secret-env", preset.Secret, "Shared secret");
  if (!secret) return fail(secret.error());
  if (secret->empty()) return fail("shared secret cannot be empty");
  form.SharedSecret = std::move(*secret);
  return form;
}

// One answer, or the lack of one, as the summary and the document show it.
struct AuthReport {
  std::string Server;
  std::string Response;  // the answer's type, "" without an answer
  std::string ReplyMessage;
  std::string State;
  std::vector<RadiusExchangeAttribute> Attributes;  // of the answer, in wire order
  double TimeMs = 0;
  std::int64_t Attempts = 0;
  std::string Error;
  std::string Diagnosis;
  std::vector<RadiusLeftOutAttribute> LeftOut;  // extra attributes the request went without
  std::string MessageAuthenticator;             // "verified" or "absent"; "" without an answer
  // MS-CHAPv2: whether the server's MS-CHAP2-Success proved it knew the
  // password, "matched", "mismatched" or "absent"; "" otherwise.
  std::string AuthenticatorResponse;
};

template <class Fields>
void describe(AuthReport& r, Fields& f) {
  f("server", r.Server);
  f("response", r.Response);
  f("replyMessage", r.ReplyMessage);
  f("state", r.State);
  f("attributes", r.Attributes);
  f("timeMs", r.TimeMs);
  f("attempts", r.Attempts);
  f("error", r.Error);
  f("diagnosis", r.Diagnosis);
  f("leftOut", r.LeftOut);
  f("messageAuthenticator", r.MessageAuthenticator);
  f("authenticatorResponse", r.AuthenticatorResponse, json::Omit::IfEmpty);
}

AuthReport reportOf(const Result<RadiusResponse>& answer,
                    const std::optional<RadiusExchange>& exchange, const AuthRequestForm& form) {
  AuthReport report;
  report.Server = fmt::format("{}:{}", form.RadiusHost, form.Port);
  if (exchange) {
    report.Server = exchange->Server;
    report.TimeMs = exchange->TotalMs;
    report.Attempts = static_cast<std::int64_t>(exchange->Attempts.size());
    report.Diagnosis = exchange->Diagnosis;
    report.LeftOut = exchange->LeftOut;
  }
  if (answer) {
    report.Response = answer->Response;
    report.ReplyMessage = answer->ReplyMessage;
    report.State = answer->State;
    report.Attributes = answer->Attributes;
    report.LeftOut = answer->LeftOut;
    report.MessageAuthenticator = answer->MessageAuthenticator;
    report.AuthenticatorResponse = answer->AuthenticatorResponse;
  } else {
    report.Error = answer.error().text();
  }
  return report;
}

std::string attributeName(const RadiusExchangeAttribute& a) {
  if (!a.Name.empty()) return a.Name;
  if (a.VendorId != 0) return fmt::format("Vendor-{}-Attr-{}", a.VendorId, a.Type);
  return fmt::format("Attr-{}", a.Type);
}

// "<type> from <server> in <ms> ms" and the answer's attributes, or why
// there was none. Every text from the peer has its control characters escaped.
std::string summaryOf(const AuthReport& r) {
  std::string text;
  for (const auto& left : r.LeftOut) {
    text += fmt::format("Left out of the request: {}: {}\n", escapeControls(left.Name),
                        escapeControls(left.Reason));
  }
  if (r.Response.empty()) {
    text += fmt::format("No answer from {}: {}\n", r.Server, escapeControls(r.Error));
    if (r.Attempts > 0) {
      text += fmt::format("  {} attempt{}, {:.1f} ms\n", r.Attempts, r.Attempts == 1 ? "" : "s",
                          r.TimeMs);
    }
    if (!r.Diagnosis.empty()) text += fmt::format("Diagnosis: {}\n", escapeControls(r.Diagnosis));
    return text;
  }
  text +=
      fmt::format("{} from {} in {:.1f} ms{}\n", r.Response, r.Server, r.TimeMs,
                  r.MessageAuthenticator == "verified" ? ", Message-Authenticator verified" : "");
  for (const auto& attribute : r.Attributes) {
    text += fmt::format("  {} = {}\n", escapeControls(attributeName(attribute)),
                        escapeControls(attribute.Value));
  }
  if (!r.AuthenticatorResponse.empty()) {
    text += fmt::format("MS-CHAP2-Success authenticator response: {}\n", r.AuthenticatorResponse);
  }
  return text;
}

int exitOf(const AuthReport& r) {
  if (r.Response.empty()) return kExitNoAnswer;
  return r.Response == "Access-Accept" ? kExitOk : kExitRejected;
}

int authLoad(Invocation& run, AuthRequestForm form) {
  LoadPlan plan{.form = std::move(form)};
  for (auto [option, target, high] : {std::tuple{"count", &plan.count, kMaxLoadCount},
                                      {"parallel", &plan.parallel, kMaxLoadParallel}}) {
    auto number = boundedNumber(option, run.setting(option, "1"), 1, high);
    if (!number) return run.usageError(number.error());
    *target = *number;
  }
  auto limit = boundedNumber("time-limit", run.setting("time-limit", "600"), 1, 86400);
  if (!limit) return run.usageError(limit.error());
  plan.timeLimit = std::chrono::seconds(*limit);

  LoadReport report = runAuthLoad(plan);
  report.Server = fmt::format("{}:{}", plan.form.RadiusHost, plan.form.Port);
  std::string text = fmt::format(
      "{} of {} requests to {}, {} at a time, in {:.2f} s: {:.0f} requests/s\n", report.Sent,
      report.Requests, report.Server, report.Parallel, report.ElapsedS, report.RatePerS);
  for (const auto& [type, n] : report.Answers) text += fmt::format("  {} {}\n", type, n);
  if (report.Unanswered > 0) {
    text += fmt::format("  no answer {}: {}\n", report.Unanswered, escapeControls(report.Error));
  }
  const Latencies& l = report.LatencyMs;
  text += fmt::format("latency ms: p50 {:.2f}  p90 {:.2f}  p99 {:.2f}  max {:.2f}\n", l.P50, l.P90,
                      l.P99, l.Max);
  if (report.TimeLimitReached) text += "stopped at the time limit\n";
  run.print(text, json::toJson(report));

  if (report.Unanswered > 0 || report.Sent < report.Requests) return kExitNoAnswer;
  const bool allAccepted =
      report.Answers.size() == 1 && report.Answers.begin()->first == "Access-Accept";
  return allAccepted ? kExitOk : kExitRejected;
}

// The preset file's dictionaryFile names attributes as in the window; one
// that does not load is said on standard error.
void warnOfDictionary(const Invocation& run, RadiusOperations& radius) {
  if (const RadiusDictionaryState dictionary = radius.GetRadiusDictionary();
      !dictionary.Error.empty()) {
    run.terminal.err << fmt::format("talvane-cli: the dictionary file is not used: {}\n",
                                    escapeControls(dictionary.Error));
  }
}

// The --attribute NAME=VALUE options, a later one replacing an earlier one
// of the same name.
Result<std::map<std::string, std::string>> attributesOf(const Invocation& run) {
  std::map<std::string, std::string> attributes;
  for (const std::string& pair : run.options.values("attribute")) {
    const auto equals = pair.find('=');
    if (equals == std::string::npos || equals == 0) {
      return fail(fmt::format("--attribute {} is not NAME=VALUE", quote(pair)));
    }
    attributes[pair.substr(0, equals)] = pair.substr(equals + 1);
  }
  return attributes;
}

int auth(Invocation& run) {
  auto connection = connectionForm(run);
  if (!connection) return run.usageError(connection.error());
  AuthRequestForm form = std::move(*connection);
  form.Username = run.setting("user", "");
  auto attributes = attributesOf(run);
  if (!attributes) return run.usageError(attributes.error());
  form.Attributes = std::move(*attributes);
  const std::string method = run.setting("method", "pap");
  if (method == "pap" || method == "chap") {
    form.AuthMethod = method == "pap" ? "PAP" : "CHAP";
  } else if (method == "mschapv2") {
    form.AuthMethod = "MS-CHAPv2";
  } else {
    return run.usageError(
        fmt::format("--method {} is not one of pap, chap and mschapv2", quote(method)));
  }
  auto password = run.secret("password-env", "", "Password");
  if (!password) return run.usageError(password.error());
  form.Password = std::move(*password);
  if (run.options.has("count") || run.options.has("parallel"))
    return authLoad(run, std::move(form));

  RadiusOperations radius(&run.presets);
  warnOfDictionary(run, radius);
  std::vector<AuthReport> rounds;
  for (int round = 1;; ++round) {
    auto answer = radius.Auth(form);
    rounds.push_back(reportOf(answer, radius.GetRadiusExchange(), form));
    if (run.output == Output::Summary) run.print(summaryOf(rounds.back()), {});
    if (!answer || answer->Response != "Access-Challenge" || round == kMaxChallengeRounds) break;
    // The follow-up carries the challenge's State and the user's response.
    const std::string prompt =
        answer->ReplyMessage.empty() ? "Challenge response" : escapeControls(answer->ReplyMessage);
    auto response = run.askSecret(prompt + ": ");
    if (!response) break;
    form.State = answer->State.empty() ? "challenge" : answer->State;
    form.Password = std::move(*response);
  }
  if (run.output == Output::Json) {
    json::Ordered document = json::toJson(rounds.back());
    if (rounds.size() > 1) {
      json::Ordered challenges = json::Ordered::array();
      for (std::size_t i = 0; i + 1 < rounds.size(); ++i)
        challenges.push_back(json::toJson(rounds[i]));
      document["challenges"] = std::move(challenges);
    }
    run.print("", document);
  }
  return exitOf(rounds.back());
}

int status(Invocation& run) {
  auto connection = connectionForm(run);
  if (!connection) return run.usageError(connection.error());
  const RadiusProbeForm probe{.RadiusHost = connection->RadiusHost,
                              .Port = connection->Port,
                              .SharedSecret = connection->SharedSecret,
                              .Timeout = connection->Timeout,
                              .Retries = connection->Retries};
  RadiusOperations radius;
  auto result = radius.CheckRadiusServer(probe);
  if (!result) return run.usageError(result.error());
  std::string text;
  if (result->Reachable) {
    text = fmt::format("{} from {} in {:.1f} ms\n", result->Response, result->Exchange.Server,
                       result->RttMs);
  } else {
    text = fmt::format("No answer from {}: {}\n", result->Exchange.Server,
                       escapeControls(result->Error));
    if (!result->Diagnosis.empty()) {
      text += fmt::format("Diagnosis: {}\n", escapeControls(result->Diagnosis));
    }
  }
  json::Ordered document = json::toJson(*result);
  int exit = result->Reachable ? kExitOk : kExitNoAnswer;

  if (run.options.has("blastradius")) {
    auto posture = radius.CheckRadiusPosture(probe);
    if (!posture) return run.usageError(posture.error());
    text += fmt::format("BlastRADIUS posture of {}:\n", posture->Server);
    for (const RadiusPostureLine& line : posture->Lines) {
      text += fmt::format("  {:<8} {}: {}\n", line.Verdict, line.Check, escapeControls(line.Text));
      // An exposed server answers, but not as it should: a failed check.
      if (line.Verdict == "exposed" && exit == kExitOk) exit = kExitRejected;
    }
    document["posture"] = json::toJson(*posture);
  }
  run.print(text, document);
  return exit;
}

// A CoA-Request or Disconnect-Request to the NAS: --host (the preset's host)
// and --port (3799, not the preset's port), the preset's secret and tries.
int dynamicAuthorization(Invocation& run, std::string_view request) {
  auto connection = connectionForm(run);
  if (!connection) return run.usageError(connection.error());
  DynamicAuthorizationForm form{
      .Request = std::string(request),
      .NasHost = connection->RadiusHost,
      .NasPort = run.setting("port", std::string(kDefaultDynamicAuthorizationPort)),
      .SharedSecret = connection->SharedSecret,
      .Timeout = connection->Timeout,
      .Retries = connection->Retries,
      .MessageAuth = connection->MessageAuth,
      .Username = run.setting("user", ""),
      .AcctSessionId = run.setting("acct-session-id", ""),
      .FramedIpAddress = run.setting("framed-ip", ""),
      .NasIpAddress = run.setting("nas-ip", "")};
  auto attributes = attributesOf(run);
  if (!attributes) return run.usageError(attributes.error());
  form.Attributes = std::move(*attributes);

  RadiusOperations radius(&run.presets);
  warnOfDictionary(run, radius);
  auto result = radius.SendDynamicAuthorization(form);
  if (!result) return run.usageError(result.error());
  const RadiusExchange& exchange = result->Exchange;
  AuthReport report{.Server = exchange.Server,
                    .Response = result->Response,
                    .ReplyMessage = result->ReplyMessage,
                    .Attributes = result->Attributes,
                    .TimeMs = exchange.TotalMs,
                    .Attempts = static_cast<std::int64_t>(exchange.Attempts.size()),
                    .Error = result->Error,
                    .Diagnosis = result->Diagnosis,
                    .LeftOut = result->LeftOut,
                    .MessageAuthenticator = result->MessageAuthenticator};
  json::Ordered document = json::toJson(report);
  document["acknowledged"] = result->Acknowledged;
  document["errorCause"] = result->ErrorCause;
  run.print(summaryOf(report), document);
  if (result->Response.empty()) return kExitNoAnswer;
  return result->Acknowledged ? kExitOk : kExitRejected;
}

// One Accounting-Request of `radius acct start|interim|stop` to the
// preset's accounting port (--port replaces it).
int accounting(Invocation& run) {
  const auto& words = run.options.operands;
  constexpr std::pair<std::string_view, std::string_view> kStatuses[] = {
      {"start", "Start"}, {"interim", "Interim-Update"}, {"stop", "Stop"}};
  const auto status = std::ranges::find_if(kStatuses, [&](const auto& known) {
    return words.size() == 1 && words.front() == known.first;
  });
  if (status == std::end(kStatuses)) {
    return run.usageError("radius acct takes one of start, interim and stop");
  }
  auto connection = connectionForm(run, PresetPort::Accounting);
  if (!connection) return run.usageError(connection.error());
  AccountingRequestForm form{.StatusType = std::string(status->second),
                             .SessionId = run.setting("acct-session-id", ""),
                             .Username = run.setting("user", ""),
                             .NasIpAddress = run.setting("nas-ip", ""),
                             .NasIdentifier = run.setting("nas-id", "talvane-cli"),
                             .SessionTime = run.setting("session-time", ""),
                             .InputOctets = run.setting("input-octets", ""),
                             .OutputOctets = run.setting("output-octets", ""),
                             .TerminateCause = run.setting("terminate-cause", ""),
                             .RadiusHost = connection->RadiusHost,
                             .Port = connection->Port,
                             .SharedSecret = connection->SharedSecret,
                             .Timeout = connection->Timeout,
                             .Retries = connection->Retries,
                             .MessageAuth = connection->MessageAuth};
  auto attributes = attributesOf(run);
  if (!attributes) return run.usageError(attributes.error());
  form.Attributes = std::move(*attributes);

  RadiusOperations radius(&run.presets);
  warnOfDictionary(run, radius);
  auto result = radius.Accounting(form);
  if (!result) return run.usageError(result.error());
  AuthReport report{.Server = fmt::format("{}:{}", form.RadiusHost, form.Port),
                    .Response = result->Response,
                    .Attributes = result->Attributes,
                    .Error = result->Error,
                    .Diagnosis = result->Diagnosis,
                    .LeftOut = result->LeftOut,
                    .MessageAuthenticator = result->MessageAuthenticator};
  if (const auto& exchange = result->Exchange) {
    report.Server = exchange->Server;
    report.TimeMs = exchange->TotalMs;
    report.Attempts = static_cast<std::int64_t>(exchange->Attempts.size());
  }
  json::Ordered document = json::toJson(report);
  document["statusType"] = result->StatusType;
  document["acctSessionId"] = result->SessionId;
  run.print(fmt::format("{} of session {}\n{}", result->StatusType,
                        escapeControls(result->SessionId), summaryOf(report)),
            document);
  if (report.Response.empty()) return kExitNoAnswer;
  return report.Response == "Accounting-Response" ? kExitOk : kExitRejected;
}

}  // namespace

std::optional<std::vector<OptionSpec>> radiusOptions(std::string_view action) {
  std::vector<OptionSpec> specs = kConnectionOptions;
  if (action == "auth") {
    specs.insert(specs.end(), {{"message-auth", false},
                               {"user", true},
                               {"password-env", true},
                               {"method", true},
                               {"attribute", true},
                               {"count", true},
                               {"parallel", true},
                               {"time-limit", true}});
    return specs;
  }
  if (action == "status") {
    specs.push_back({"blastradius", false});
    return specs;
  }
  if (action == "acct") {
    specs.insert(specs.end(), {{"message-auth", false},
                               {"user", true},
                               {"acct-session-id", true},
                               {"nas-ip", true},
                               {"nas-id", true},
                               {"session-time", true},
                               {"input-octets", true},
                               {"output-octets", true},
                               {"terminate-cause", true},
                               {"attribute", true}});
    return specs;
  }
  if (action == "coa" || action == "disconnect") {
    specs.insert(specs.end(), {{"message-auth", false},
                               {"user", true},
                               {"acct-session-id", true},
                               {"framed-ip", true},
                               {"nas-ip", true},
                               {"attribute", true}});
    return specs;
  }
  return std::nullopt;
}

int radiusCommand(Invocation& run, std::string_view action) {
  if (action == "acct") return accounting(run);
  if (action == "coa") return dynamicAuthorization(run, "CoA");
  if (action == "disconnect") return dynamicAuthorization(run, "Disconnect");
  return action == "auth" ? auth(run) : status(run);
}

}  // namespace talvane::cli
