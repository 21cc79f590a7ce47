/*
 * Builds the text of a failed API call and converts the record into an error value that keeps the
 * cause and the record.
 */
#include "idpsdk/apierror/apierror.hpp"

#include <fmt/format.h>

#include <memory>

namespace talvane::vqaccess::apierror {

std::string APIError::Error() const {
  if (StatusCode != 0 && Cause) {
    return fmt::format("vqaccess: HTTP {}: {}: {}", StatusCode, Message, Cause->text());
  }
  if (StatusCode != 0) return fmt::format("vqaccess: HTTP {}: {}", StatusCode, Message);
  if (Cause) return fmt::format("vqaccess: {}: {}", Message, Cause->text());
  return "vqaccess: " + Message;
}

talvane::Error APIError::toError() const {
  const std::string text = Error();
  // Error() ends with the cause's text, so cutting that length off leaves just the prefix to wrap
  // around it.
  talvane::Error error =
      Cause ? talvane::Error::wrap(text.substr(0, text.size() - Cause->text().size()), *Cause)
            : talvane::Error(text);
  return error.withDetail(std::make_shared<const APIError>(*this));
}

}  // namespace talvane::vqaccess::apierror
