// The appliance's validation endpoints and the user's factor list. Each call
// sends one request and returns the answer record with the transport's error;
// on an error the record is to be ignored. The realm and the user ID each go
// into the path as one percent-encoded segment.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "common/error.hpp"
#include "idpsdk/client/client.hpp"
#include "idpsdk/model/response/response.hpp"

namespace talvane::vqaccess::auth {

template <class Record>
using Answer = std::pair<Record, Status>;

// "/<realm>/api/v1/auth"
std::string authPath(std::string_view realm);
// "/<realm>/api/v1/users/<userID>/factors"
std::string factorsPath(std::string_view realm, std::string_view userID);

// POST auth {"user_id", "type":"user_id"}.
Answer<response::ResponseObject> ValidateUser(const client::Client& c, std::string_view realm,
                                              std::string_view userID);
// POST auth {"user_id", "type":"password", "token": password}.
Answer<response::ResponseObject> ValidateUserByDomain(const client::Client& c,
                                                      std::string_view realm,
                                                      std::string_view userID,
                                                      std::string_view password);
// POST auth {"user_id", "type":"pin", "token": pin}.
Answer<response::ResponseObject> ValidatePin(const client::Client& c, std::string_view realm,
                                             std::string_view userID, std::string_view pin);
// POST auth {"user_id", "type":"yubikey", "otp": otp}, all three always written.
Answer<response::ResponseObject> ValidateYubicoOTP(const client::Client& c, std::string_view realm,
                                                   std::string_view userID, std::string_view otp);
// POST "/<realm>/api/v1/otp/validate" {"user_id", "otp"}.
Answer<response::ValidateOTPResponse> ValidateOTP(const client::Client& c, std::string_view realm,
                                                  std::string_view userID, std::string_view otp);
// GET factors, no body.
Answer<response::FactorsResponse> GetFactors(const client::Client& c, std::string_view realm,
                                             std::string_view userID);

}  // namespace talvane::vqaccess::auth
