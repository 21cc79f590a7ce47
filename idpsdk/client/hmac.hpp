// Signing of the appliance's requests: HMAC-SHA256 with the application key
// over method, date, application ID, canonical path and body, sent as HTTP
// Basic credentials "appID:base64(mac)".
#pragma once

#include <string>
#include <string_view>

#include "common/error.hpp"

namespace talvane::vqaccess::client {

struct AuthHeader {
  std::string Authorization;  // "Basic ..."
  std::string Date;           // the date text, unchanged
  std::string DateHeader;     // "X-VQ-Ext-Date", or "X-VQ-Date" for older appliances
  std::string StringToSign;   // what the MAC covers, for diagnostics
};

// The text that is signed: method, date, application ID and the path with its
// leading slashes reduced to one, one per line; then, only for a non-empty
// body, a line with the body. No line feed at the end, nothing normalised.
std::string StringToSign(std::string_view method, std::string_view path, std::string_view appID,
                         std::string_view body, std::string_view date);

// Fails with "BuildAuthHeader: failed to hex-decode appKey: ..." when the key
// is not hexadecimal text of even length (either case).
Result<AuthHeader> BuildAuthHeader(std::string_view appID, std::string_view appKey,
                                   std::string_view method, std::string_view path, bool legacy,
                                   std::string_view body, std::string_view date);

// The bytes of hexadecimal text; the error names the first fault.
Result<std::string> decodeHex(std::string_view text);

// Standard Base64 (RFC 4648) with padding.
std::string base64(std::string_view bytes);

}  // namespace talvane::vqaccess::client
