/*
 * Builds the address of a user's profile, fetches it through the given client and returns the
 * object together with the call's status.
 */
#include "idpsdk/factors/factors.hpp"

#include <fmt/format.h>

#include "idpsdk/http/http.hpp"

namespace talvane::vqaccess::factors {

// Escaping keeps each argument inside its own segment: a realm "a/b" goes out as "a%2Fb" and adds
// no path level.
std::string userProfilePath(std::string_view realm, std::string_view userID) {
  return fmt::format("/{}/api/v1/users/{}", http::escapePathSegment(realm),
                     http::escapePathSegment(userID));
}

auth::Answer<response::ResponseObject> GetUserProfile(const client::Client& c,
                                                      std::string_view realm,
                                                      std::string_view userID) {
  response::ResponseObject out;
  Status status = c.Get(userProfilePath(realm, userID), &out);
  return {std::move(out), std::move(status)};
}

}  // namespace talvane::vqaccess::factors
