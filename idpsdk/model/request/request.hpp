// Request bodies of the appliance's REST API. An optional member is written
// only when set (an empty text counts as set), in the order declared here.
#pragma once

#include <optional>
#include <string>

#include "common/json.hpp"

namespace talvane::vqaccess::request {

struct AuthRequest {
  std::optional<std::string> UserID;
  std::optional<std::string> Type;
  std::optional<std::string> Token;
  std::optional<std::string> FactorID;
  std::optional<std::string> EnduserIP;
};
template <class Fields>
void describe(AuthRequest& r, Fields& f) {
  f("user_id", r.UserID, json::Omit::IfEmpty);
  f("type", r.Type, json::Omit::IfEmpty);
  f("token", r.Token, json::Omit::IfEmpty);
  f("factor_id", r.FactorID, json::Omit::IfEmpty);
  f("enduser_ip", r.EnduserIP, json::Omit::IfEmpty);
}

struct ValidateOTPRequest {
  std::optional<std::string> UserID;
  std::optional<std::string> OTP;
};
template <class Fields>
void describe(ValidateOTPRequest& r, Fields& f) {
  f("user_id", r.UserID, json::Omit::IfEmpty);
  f("otp", r.OTP, json::Omit::IfEmpty);
}

}  // namespace talvane::vqaccess::request
