// Answer records of the appliance's REST API. Reading ignores unknown keys,
// leaves a member unset when its key is absent or null and fails on a value
// of the wrong JSON kind; writing leaves unset members out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace talvane::vqaccess::response {

struct BaseResponse {
  std::optional<std::string> Status;
  std::optional<std::string> Message;
  std::optional<std::string> UserID;
};
template <class Fields>
void describe(BaseResponse& r, Fields& f) {
  f("status", r.Status, json::Omit::IfEmpty);
  f("message", r.Message, json::Omit::IfEmpty);
  f("user_id", r.UserID, json::Omit::IfEmpty);
}

// The base members at the top level of the same object.
struct ResponseObject : BaseResponse {
  std::optional<std::string> ReferenceID;
  std::int64_t OTP = 0;  // a JSON integer; not written when 0
  std::optional<std::string> Symbol;
};
template <class Fields>
void describe(ResponseObject& r, Fields& f) {
  describe(static_cast<BaseResponse&>(r), f);
  f("reference_id", r.ReferenceID, json::Omit::IfEmpty);
  f("otp", r.OTP, json::Omit::IfEmpty);
  f("symbol", r.Symbol, json::Omit::IfEmpty);
}

// One authentication factor of a user.
struct Factors {
  std::optional<std::string> Type;
  std::optional<std::string> ID;
  std::optional<std::string> Value;
  std::vector<std::string> Capabilities;
  std::vector<std::string> BiometricTypes;
};
template <class Fields>
void describe(Factors& r, Fields& f) {
  f("type", r.Type, json::Omit::IfEmpty);
  f("id", r.ID, json::Omit::IfEmpty);
  f("value", r.Value, json::Omit::IfEmpty);
  f("capabilities", r.Capabilities, json::Omit::IfEmpty);
  f("biometricTypes", r.BiometricTypes, json::Omit::IfEmpty);  // camel case on the wire
}

struct PreferredMFA {
  std::optional<std::string> FactorID;
  std::optional<std::string> Type;
  std::optional<std::string> BiometricType;
};
template <class Fields>
void describe(PreferredMFA& r, Fields& f) {
  f("factor_id", r.FactorID, json::Omit::IfEmpty);
  f("type", r.Type, json::Omit::IfEmpty);
  f("biometric_type", r.BiometricType, json::Omit::IfEmpty);
}

struct FactorsResponse : BaseResponse {
  std::vector<response::Factors> Factors;
  std::optional<response::PreferredMFA> PreferredMFA;
};
template <class Fields>
void describe(FactorsResponse& r, Fields& f) {
  describe(static_cast<BaseResponse&>(r), f);
  f("factors", r.Factors, json::Omit::IfEmpty);
  f("preferred_mfa", r.PreferredMFA, json::Omit::IfEmpty);
}

struct ValidateOTPResponse {
  std::optional<std::string> Status;
  std::optional<std::string> Message;
};
template <class Fields>
void describe(ValidateOTPResponse& r, Fields& f) {
  f("status", r.Status, json::Omit::IfEmpty);
  f("message", r.Message, json::Omit::IfEmpty);
}

}  // namespace talvane::vqaccess::response
