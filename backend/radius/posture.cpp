/*
 * Turns the outcomes of three requests, held in a PostureFacts, into four worded findings. Each
 * helper starts from an "unknown" line and changes the verdict when the facts allow a firmer one.
 * postureLines fixes the order and passes the finished signature line to signatureFirst, because
 * the place of a signature means nothing until one has verified. Nothing is sent or remembered
 * here, so equal facts give equal lines.
 */
#include "backend/radius/posture.hpp"

namespace talvane {
namespace {

constexpr const char* kOk = "ok";
constexpr const char* kExposed = "exposed";
constexpr const char* kWarning = "warning";
constexpr const char* kUnknown = "unknown";

// Refused counts as an answer: a server that replied took the request, even if its reply does not
// verify with this secret. Silent and Failed tell nothing about what it accepts.
bool answered(ProbeAnswer answer) {
  return answer == ProbeAnswer::Verified || answer == ProbeAnswer::Refused;
}

RadiusPostureLine requirement(const PostureFacts& facts) {
  RadiusPostureLine line{"Access-Request without Message-Authenticator", kUnknown, ""};
  // The request without the attribute is judged first, since an answer to it decides the matter.
  // Verified for both gives "exposed"; Silent without and Verified with gives "ok".
  if (answered(facts.withoutMessageAuthenticator)) {
    line.Verdict = kExposed;
    line.Text =
        "The server answers an Access-Request without Message-Authenticator from this client, so "
        "a forged answer can be made for it (BlastRADIUS, CVE-2024-3596): make the server "
        "require Message-Authenticator from this client (FreeRADIUS: "
        "require_message_authenticator = yes in its client entry).";
  } else if (answered(facts.withMessageAuthenticator)) {
    line.Verdict = kOk;
    line.Text =
        "The server drops an Access-Request without Message-Authenticator from this client and "
        "answers one with it, as a server hardened against BlastRADIUS does.";
  } else {
    // Silence to both requests may come from a wrong secret or an unregistered client, so the
    // verdict stays "unknown" rather than "ok".
    line.Text =
        "The server answered no Access-Request, with or without Message-Authenticator: check "
        "that this machine is its client and the shared secret (Check server and Submit tell "
        "more), then run the check again.";
  }
  return line;
}

RadiusPostureLine signedAnswers(const PostureFacts& facts) {
  RadiusPostureLine line{"Message-Authenticator in answers", kUnknown, ""};
  const bool verified = facts.withMessageAuthenticator == ProbeAnswer::Verified ||
                        facts.withoutMessageAuthenticator == ProbeAnswer::Verified;
  // answerSigned describes a verified answer, so it is read only once one of the two requests has
  // such an answer. A refused one changes the wording, not the "unknown" verdict.
  if (!verified) {
    line.Text =
        answered(facts.withMessageAuthenticator) || answered(facts.withoutMessageAuthenticator)
            ? "The answers do not verify with this shared secret, so what they carry cannot be "
              "told: make the preset's secret equal to the server's, then run the check again."
            : "No answer came to look at.";
  } else if (facts.answerSigned) {
    line.Verdict = kOk;
    line.Text = "The server's answer carries a Message-Authenticator, and it verifies.";
  } else {
    line.Verdict = kWarning;
    line.Text =
        "The server's answer carries no Message-Authenticator, so a client cannot tell a forged "
        "answer from its own: configure or upgrade the server to add Message-Authenticator to "
        "every answer, as releases patched for BlastRADIUS do.";
  }
  return line;
}

RadiusPostureLine signatureFirst(const PostureFacts& facts, const RadiusPostureLine& signedLine) {
  RadiusPostureLine line{"Message-Authenticator first", kUnknown, ""};
  // Both "warning" and "unknown" on the signature line end here, so signatureFirst is read only
  // when a signature was seen and verified.
  if (signedLine.Verdict != kOk) {
    line.Text = "No verified Message-Authenticator came, so its place cannot be told.";
  } else if (facts.signatureFirst) {
    line.Verdict = kOk;
    line.Text =
        "The Message-Authenticator is the answer's first attribute, as "
        "draft-ietf-radext-deprecating-radius asks.";
  } else {
    line.Verdict = kWarning;
    line.Text =
        "The Message-Authenticator is not the answer's first attribute; "
        "draft-ietf-radext-deprecating-radius asks for it first, which defeats the collision "
        "BlastRADIUS relies on: upgrade the server to a release that puts it first.";
  }
  return line;
}

RadiusPostureLine statusServer(const PostureFacts& facts) {
  RadiusPostureLine line{"Status-Server", kUnknown, ""};
  // Silence is a "warning" here, while in the requirement line it leaves "unknown". When nothing
  // answers at all, the four verdicts are therefore unknown, unknown, unknown, warning.
  switch (facts.statusServer) {
    case ProbeAnswer::Verified:
      line.Verdict = kOk;
      line.Text = "The server answers Status-Server (RFC 5997).";
      break;
    case ProbeAnswer::Refused:
      line.Text =
          "The server answers Status-Server, but its answer does not verify with this shared "
          "secret.";
      break;
    case ProbeAnswer::Silent:
      line.Verdict = kWarning;
      line.Text =
          "The server does not answer Status-Server: enable it (FreeRADIUS: status_server = yes "
          "in its security section), so that clients can check it without sending an "
          "Access-Request.";
      break;
    case ProbeAnswer::Failed:
      line.Text = "The Status-Server request could not be sent.";
      break;
  }
  return line;
}

}  // namespace

std::vector<RadiusPostureLine> postureLines(const PostureFacts& facts) {
  // Both lines are finished before signedLine is moved into the result; moving it earlier would
  // leave signatureFirst an unreliable verdict to read.
  RadiusPostureLine signedLine = signedAnswers(facts);
  RadiusPostureLine firstLine = signatureFirst(facts, signedLine);
  return {requirement(facts), std::move(signedLine), std::move(firstLine), statusServer(facts)};
}

}  // namespace talvane
