/*
 * Prepares headers and answer bodies for display: a Redactor expands the secrets once into the
 * spellings to look for, and headersOf and showAnswerBody pass their text through it.
 */
#include "backend/exchange/http_exchange.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace talvane {
namespace {

// Bodies longer than this are cut in the details.
constexpr std::size_t kShownBodyBytes = 64 * 1024;

}  // namespace

Redactor::Redactor(const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (std::string form :
         {secret, json::dump(json::Ordered(secret)), http::escapeQueryComponent(secret)}) {
      if (form.size() == secret.size() + 2 && form.front() == '"')
        form = secret;  // nothing escaped
      if (form.front() == '"') form = form.substr(1, form.size() - 2);
      // A secret without special characters has the same spelling in all three forms and is kept
      // once.
      if (std::ranges::find(secrets_, form) == secrets_.end()) secrets_.push_back(std::move(form));
    }
  }
  std::sort(secrets_.begin(), secrets_.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string Redactor::operator()(std::string text) const {
  for (const auto& secret : secrets_) {
    // The search resumes behind the mask just written, so a secret made of asterisks cannot match
    // inside it and loop for ever.
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + kSecretMask.size())) {
      text.replace(at, secret.size(), kSecretMask);
    }
  }
  return text;
}

std::vector<HttpHeader> headersOf(const http::Headers& headers, const Redactor& redact) {
  std::vector<HttpHeader> out;
  for (const auto& header : headers) out.push_back({header.name, redact(header.value)});
  return out;
}

std::string showAnswerBody(const std::string& body, const Redactor& redact) {
  std::string shown = body;
  if (json::parse(body)) shown = json::dump(json::Ordered::parse(body), 2);
  shown = redact(std::move(shown));
  // Sizes are those of the indented, masked text: 71680 bytes keep the first 65536 and the note
  // counts 6144.
  if (shown.size() > kShownBodyBytes) {
    const std::size_t left = shown.size() - kShownBodyBytes;
    shown.resize(kShownBodyBytes);
    shown += fmt::format("\n[{} more bytes not shown]", left);
  }
  return shown;
}

}  // namespace talvane
