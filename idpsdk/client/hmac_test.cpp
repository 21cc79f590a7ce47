/*
 * Checks the signing functions without network or clock: a fixed key and date make each result
 * repeatable. The tests go from complete header values computed elsewhere, through the exact
 * signed text and the handling of keys, down to the hexadecimal and Base64 helpers, so a failure
 * in the later ones helps to explain a failure in the first.
 */
#include "idpsdk/client/hmac.hpp"

#include <gtest/gtest.h>

namespace talvane::vqaccess::client {
namespace {

// The same key as in the openssl command below: 32 digits, or 16 bytes. Changing it or the date
// makes every expected header value wrong.
constexpr std::string_view kKey = "00112233445566778899aabbccddeeff";
constexpr std::string_view kDate = "Tue, 05 Mar 2024 14:07:09.123 GMT";

// Expected values computed once, outside this code, with
//   printf 'GET\n<date>\napp-1\n<path>' |
//     openssl dgst -sha256 -mac HMAC -macopt hexkey:00112233445566778899aabbccddeeff -binary |
//     base64
// and "app-1:<signature>" | base64 for the header.
TEST(BuildAuthHeader, KnownAnswers) {
  struct Case {
    std::string_view method, path, body, authorization;
  };
  // The command above fits the rows without a body; for the POST row a line feed and the body
  // follow the path. The last three rows share one value because their paths are all signed as
  // "/realm/x".
  const Case cases[] = {
      {"GET", "/realm/api/v1/users/alice/factors", "",
       "Basic YXBwLTE6QjdPWGVUVStEU0IzVDNhM2dHTkxEYlFVWTAvZGZSNkNIQ2o0eGlKRk5jST0="},
      {"POST", "/realm/api/v1/auth", R"({"user_id":"alice","type":"user_id"})",
       "Basic YXBwLTE6VkxNbHVMQm1oZ3NRVlZRMGpyWGFibVhrVkRtdFQ2a1lZS0ZxY2REcWRrWT0="},
      // Leading slashes are reduced to one for signing; none gets one.
      {"GET", "/realm/x", "",
       "Basic YXBwLTE6Z0hRZ0ZtM0NPUkxoSFNsVjExWENnUHRjNkNjMVJIdXNhaS9JbVN2U29XQT0="},
      {"GET", "//realm/x", "",
       "Basic YXBwLTE6Z0hRZ0ZtM0NPUkxoSFNsVjExWENnUHRjNkNjMVJIdXNhaS9JbVN2U29XQT0="},
      {"GET", "realm/x", "",
       "Basic YXBwLTE6Z0hRZ0ZtM0NPUkxoSFNsVjExWENnUHRjNkNjMVJIdXNhaS9JbVN2U29XQT0="},
  };
  for (const auto& c : cases) {
    auto header = BuildAuthHeader("app-1", kKey, c.method, c.path, false, c.body, kDate);
    ASSERT_TRUE(header) << header.error().text();
    EXPECT_EQ(header->Authorization, c.authorization) << c.method << " " << c.path;
    EXPECT_EQ(header->Date, kDate);
    EXPECT_EQ(header->DateHeader, "X-VQ-Ext-Date");
  }
}

TEST(BuildAuthHeader, StringToSignHasFourLinesWithoutBodyAndEndsWithTheBody) {
  auto get = BuildAuthHeader("app-1", kKey, "GET", "///a/b", false, "", kDate);
  ASSERT_TRUE(get);
  EXPECT_EQ(get->StringToSign, "GET\nTue, 05 Mar 2024 14:07:09.123 GMT\napp-1\n/a/b");
  // Shows what stays untouched: the lower-case method and the line feed inside the body. The empty
  // path still gives a line with "/".
  auto post = BuildAuthHeader("app-1", kKey, "post", "", true, "{\"x\":\"\n\"}", kDate);
  ASSERT_TRUE(post);
  EXPECT_EQ(post->StringToSign,
            "post\nTue, 05 Mar 2024 14:07:09.123 GMT\napp-1\n/\n{\"x\":\"\n\"}");
  EXPECT_EQ(post->DateHeader, "X-VQ-Date");
}

// The key's ten digits decode to the same five bytes in either case, and the MAC depends on those
// bytes alone.
TEST(BuildAuthHeader, UpperAndLowerCaseKeysSignAlike) {
  auto lower = BuildAuthHeader("app-1", "abcdef0123", "GET", "/p", false, "", kDate);
  auto upper = BuildAuthHeader("app-1", "ABCDEF0123", "GET", "/p", false, "", kDate);
  auto mixed = BuildAuthHeader("app-1", "AbCdEf0123", "GET", "/p", false, "", kDate);
  ASSERT_TRUE(lower && upper && mixed);
  EXPECT_EQ(lower->Authorization, upper->Authorization);
  EXPECT_EQ(lower->Authorization, mixed->Authorization);
}

TEST(BuildAuthHeader, KeysThatAreNotHexFail) {
  struct Case {
    std::string_view key, text;
  };
  // "abc" has valid digits throughout, so it gets as far as the length check. The other keys stop
  // at their first bad character; the line feed is not printable and is shown as 0x0a.
  const Case cases[] = {
      {"abc", "BuildAuthHeader: failed to hex-decode appKey: odd length hex string"},
      {"zz", "BuildAuthHeader: failed to hex-decode appKey: invalid byte: U+007A 'z'"},
      {"00:11", "BuildAuthHeader: failed to hex-decode appKey: invalid byte: U+003A ':'"},
      {"0 11", "BuildAuthHeader: failed to hex-decode appKey: invalid byte: U+0020 ' '"},
      {"0\n", "BuildAuthHeader: failed to hex-decode appKey: invalid byte: 0x0a"},
  };
  for (const auto& c : cases) {
    auto header = BuildAuthHeader("app-1", c.key, "GET", "/p", false, "", kDate);
    ASSERT_FALSE(header) << c.key;
    EXPECT_EQ(header.error().text(), c.text);
    // The error from decodeHex must stay reachable as the cause, not just as part of the text.
    ASSERT_NE(header.error().cause(), nullptr);
  }
}

TEST(Hex, DecodesEitherCaseAndEmpty) {
  // The length 3 is needed because the first byte is zero: built from the literal alone, the
  // string would be empty.
  EXPECT_EQ(decodeHex("00fF10"), std::string("\x00\xff\x10", 3));
  EXPECT_EQ(decodeHex(""), "");
  EXPECT_EQ(base64(""), "");
  // Two bytes fill one group of four characters, the last of them padding.
  EXPECT_EQ(base64("ab"), "YWI=");
}

}  // namespace
}  // namespace talvane::vqaccess::client
