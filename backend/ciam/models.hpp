// Records of the CIAM test that cross the script bridge.
#pragma once

#include <string>
#include <vector>

#include "backend/exchange/http_exchange.hpp"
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

// What the last CIAM operation exchanged with the service, in order: the
// token request and answer, then each session call. The client secret, the
// token and the password are masked wherever they would appear.
struct CiamExchange {
  bool Available = false;  // false: no operation ran yet
  std::string Operation;   // "CiamSubmitPassword"
  std::vector<HttpExchange> Exchanges;
};

template <class Fields>
void describe(CiamExchange& r, Fields& f) {
  f("available", r.Available);
  f("operation", r.Operation);
  f("exchanges", r.Exchanges);
}

}  // namespace talvane
