// Records of the RADIUS test that cross the script bridge. JSON keys are
// fixed: the page relies on them (three of them are snake case).
#pragma once

#include <map>
#include <string>

#include "common/json.hpp"

namespace talvane {

struct AuthRequestForm {
  std::string Username;
  std::string Password;
  std::string State;
  std::string RadiusHost;
  std::string Port;
  std::string SharedSecret;
  std::string Timeout;
  std::string Retries;
  bool MessageAuth = false;
  std::string ResponseInput;
  std::map<std::string, std::string> Attributes;
};

template <class Fields>
void describe(AuthRequestForm& r, Fields& f) {
  f("username", r.Username);
  f("password", r.Password, json::Secret);
  f("state", r.State);
  f("radiusHost", r.RadiusHost);
  f("port", r.Port);
  f("shared_secret", r.SharedSecret, json::Secret);
  f("timeout", r.Timeout);
  f("retries", r.Retries);
  f("message_auth", r.MessageAuth);
  f("response_input", r.ResponseInput);
  f("attributes", r.Attributes);
}

struct RadiusResponse {
  std::string Response;
  std::string State;
  std::string ReplyMessage;
};

template <class Fields>
void describe(RadiusResponse& r, Fields& f) {
  f("response", r.Response);
  f("state", r.State);
  f("replyMessage", r.ReplyMessage);
}

}  // namespace talvane
