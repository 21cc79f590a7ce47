// The appliance's user profile endpoint.
#pragma once

#include <string>
#include <string_view>

#include "idpsdk/auth/auth.hpp"
#include "idpsdk/client/client.hpp"
#include "idpsdk/model/response/response.hpp"

namespace talvane::vqaccess::factors {

// "/<realm>/api/v1/users/<userID>", both percent-encoded as one segment.
std::string userProfilePath(std::string_view realm, std::string_view userID);

// GET the profile, no body.
auth::Answer<response::ResponseObject> GetUserProfile(const client::Client& c,
                                                      std::string_view realm,
                                                      std::string_view userID);

}  // namespace talvane::vqaccess::factors
