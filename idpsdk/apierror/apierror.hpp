// The failure record of the appliance's API: everything that went wrong after
// a request was built (no answer, an unreadable answer, a non-2xx status, an
// answer that is not the expected JSON).
#pragma once

#include <optional>
#include <string>

#include "common/error.hpp"

namespace talvane::vqaccess::apierror {

struct APIError : ErrorDetail {
  int StatusCode = 0;   // 0: no response arrived
  std::string Message;  // begins with the request's method and full address
  std::optional<talvane::Error> Cause;

  // "vqaccess: HTTP 401: <message>: <cause>", without the parts that are unset.
  std::string Error() const;
  const talvane::Error* Unwrap() const { return Cause ? &*Cause : nullptr; }

  // As an error value: the same text, the cause kept in the chain (so a
  // time-out inside still answers is(kTimeout)), this record reachable with
  // as<APIError>().
  talvane::Error toError() const;
};

}  // namespace talvane::vqaccess::apierror
