// Records of the CIAM test that cross the script bridge.
#pragma once

#include <string>

#include "common/json.hpp"

namespace talvane {

// CiamCreateSession's second argument: the user to open the session for.
struct CiamCreateSessionRequest {
  std::string Identifier;
};

template <class Fields>
void describe(CiamCreateSessionRequest& r, Fields& f) {
  f("identifier", r.Identifier);
}

// The answer of both session operations.
struct CiamSessionResult {
  std::string Response;   // "201 Created\n\n" and the session answer as indented JSON
  std::string SessionID;  // the answer's "session_id", or empty
  std::string State;      // the answer's "state", or empty
};

template <class Fields>
void describe(CiamSessionResult& r, Fields& f) {
  f("response", r.Response);
  f("sessionId", r.SessionID);
  f("state", r.State);
}

}  // namespace talvane
