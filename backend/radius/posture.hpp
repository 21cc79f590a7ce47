// The BlastRADIUS (CVE-2024-3596) posture of a server for one client: what
// three requests tell of whether it requires and sends Message-Authenticator
// (RFC 3579 §3.2, draft-ietf-radext-deprecating-radius) and whether it
// answers Status-Server (RFC 5997), one line each with the next step.
#pragma once

#include "backend/radius/models.hpp"

namespace talvane {

// How one request of the check ended.
enum class ProbeAnswer {
  Verified,  // an answer came and verified
  Refused,   // an answer came that does not verify with the preset's secret
  Silent,    // nothing usable came within the attempts (dropped, discarded or lost)
  Failed,    // the request could not be sent
};

struct PostureFacts {
  ProbeAnswer withoutMessageAuthenticator = ProbeAnswer::Silent;  // an Access-Request
  ProbeAnswer withMessageAuthenticator = ProbeAnswer::Silent;     // an Access-Request
  // Of the first verified Access-Request answer (the signed request's first).
  bool answerSigned = false;
  bool signatureFirst = false;
  ProbeAnswer statusServer = ProbeAnswer::Silent;
};

// The four lines, in the order above; verdicts "ok", "exposed", "warning" or
// "unknown".
std::vector<RadiusPostureLine> postureLines(const PostureFacts& facts);

}  // namespace talvane
