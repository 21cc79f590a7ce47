/*
 * Checks the text an APIError gives with and without a status and a cause, and that the error
 * value made from it keeps that text, the record and the cause chain.
 */
#include "idpsdk/apierror/apierror.hpp"

#include <gtest/gtest.h>

namespace talvane::vqaccess::apierror {
namespace {

TEST(APIError, FourTextForms) {
  const talvane::Error cause("dial tcp: connection refused");
  struct Case {
    int status;
    bool withCause;
    const char* text;
  };
  // Status 0 drops the "HTTP n" part and a missing cause drops the ending, which gives four
  // combinations.
  const Case cases[] = {
      {401, true, "vqaccess: HTTP 401: POST https://h:443/r: x: dial tcp: connection refused"},
      {401, false, "vqaccess: HTTP 401: POST https://h:443/r: x"},
      {0, true, "vqaccess: POST https://h:443/r: x: dial tcp: connection refused"},
      {0, false, "vqaccess: POST https://h:443/r: x"},
  };
  for (const auto& c : cases) {
    APIError e;
    e.StatusCode = c.status;
    e.Message = "POST https://h:443/r: x";
    if (c.withCause) e.Cause = cause;
    EXPECT_EQ(e.Error(), c.text);
    EXPECT_EQ(e.Unwrap() != nullptr, c.withCause);
    const talvane::Error value = e.toError();
    EXPECT_EQ(value.text(), c.text);
    // The record found here is the copy toError() attached, not e itself.
    ASSERT_NE(value.as<APIError>(), nullptr);
    EXPECT_EQ(value.as<APIError>()->StatusCode, c.status);
    EXPECT_EQ(value.cause() != nullptr, c.withCause);
  }
}

TEST(APIError, TheCauseStaysReachable) {
  APIError e;
  e.Message = "GET https://h:443/r: request failed";
  // The time-out mark sits on the innermost error, two steps below the value, so is() has to
  // follow the chain through the wrapped cause.
  e.Cause = talvane::Error::wrap("Get \"https://h:443/r\": ",
                                 talvane::Error("context deadline exceeded", &kTimeout));
  const talvane::Error value = e.toError();
  EXPECT_TRUE(value.is(kTimeout));
  ASSERT_NE(value.cause(), nullptr);
  EXPECT_EQ(value.cause()->text(), e.Unwrap()->text());
}

}  // namespace
}  // namespace talvane::vqaccess::apierror
