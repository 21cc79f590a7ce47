/*
 * Builds HTTP requests from an address, parameters and a body, sends them and reads the answers
 * back into texts, JSON values or models. Parameter values are flattened into Values or
 * HeaderParams by parameterAddToHeaderOrQuery, prepareRequest joins them with the body bytes from
 * setBody and the address parsed by curl, callAPI sends the result, and decode reads the answer
 * body. The client shares its Configuration with the caller, and prepareRequest and callAPI read
 * it on each call, so a changed host, scheme or default header shows in the next request.
 */
#include "idpsdk/ciam/client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <regex>

#include "common/quote.hpp"
#include "common/log.hpp"
#include "idpsdk/ciam/api_radius.hpp"

namespace talvane::ciam {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool equalFold(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool containsFold(const std::vector<std::string>& haystack, std::string_view needle) {
  return std::ranges::any_of(haystack, [&](const std::string& s) { return equalFold(s, needle); });
}

std::string_view trimSpace(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// "content-type" -> "Content-Type", as header names are written when added.
std::string canonicalHeaderKey(std::string_view key) {
  for (char c : key) {
    // A name with a blank, a colon, a control character or a byte above "~" is returned unchanged,
    // before any letter is altered.
    if (c == ' ' || c == ':' || static_cast<unsigned char>(c) < 0x21 ||
        static_cast<unsigned char>(c) > 0x7E) {
      return std::string(key);  // not a token: left as it is
    }
  }
  std::string out(key);
  bool upper = true;
  for (char& c : out) {
    c = upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
              : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    upper = c == '-';
  }
  return out;
}

// Decodes a query component ("+" is a blank); nothing for a bad escape.
std::optional<std::string> unescapeQueryComponent(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      // Two characters must follow the "%": in "%4" i is 0 and 0 + 2 reaches the size 2, so it is
      // refused; "%41" has size 3 and passes.
      if (i + 2 >= text.size()) return std::nullopt;
      // stoi would throw on letters such as "zz" and accept a sign or a leading blank, so both
      // digits are checked first.
      if (!std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        return std::nullopt;
      }
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The pairs of a raw query; pairs with ";" or a bad escape are dropped.
void parseQueryInto(std::string_view raw, Values& out) {
  while (!raw.empty()) {
    size_t amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    size_t eq = pair.find('=');
    auto key = unescapeQueryComponent(pair.substr(0, eq));
    auto value = unescapeQueryComponent(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    if (!key || !value) continue;
    out[*key].push_back(*value);
  }
}

// The encoded query with "[" and "]" restored in the key of each pair.
std::string encodeQuery(const Values& values) {
  std::string encoded = http::encodeForm(values);
  std::string out;
  size_t start = 0;
  while (start <= encoded.size()) {
    size_t amp = encoded.find('&', start);
    std::string pair =
        encoded.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = pair.find('=');
    std::string key = pair.substr(0, eq);
    // Replacing in the encoded key is unambiguous: "filter[k]" arrives as "filter%5Bk%5D", while a
    // literal "%5B" in a name has its percent sign escaped to "%255B", which does not match.
    for (auto [from, to] : {std::pair{"%5B", "["}, std::pair{"%5D", "]"}}) {
      for (size_t pos = key.find(from); pos != std::string::npos; pos = key.find(from, pos + 1)) {
        key.replace(pos, 3, to);
      }
    }
    if (!out.empty()) out += '&';
    out += key;
    if (eq != std::string::npos) out += pair.substr(eq);
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return encoded.empty() ? std::string() : out;
}

// Owns one curl URL handle. Copying is deleted because two owners would free the handle twice. The
// handle is null when curl_url() runs out of memory, so prepareRequest checks it before use.
struct CurlUrl {
  CURLU* handle = curl_url();
  ~CurlUrl() { curl_url_cleanup(handle); }
  CurlUrl() = default;
  CurlUrl(const CurlUrl&) = delete;
  CurlUrl& operator=(const CurlUrl&) = delete;

  std::optional<std::string> get(CURLUPart part) const {
    char* text = nullptr;
    // curl reports a part the address lacks, such as a missing query, as an error code, which
    // becomes nullopt here. A returned text belongs to the caller and is freed with curl_free
    // after copying.
    if (curl_url_get(handle, part, &text, 0) != CURLUE_OK) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
  }
};

Error urlError(std::string_view address, CURLUcode code) {
  return Error(fmt::format("parse {}: {}", quote(address), curl_url_strerror(code)));
}

// JSON bodies in debug dumps: members whose names suggest a secret are withheld.
void withholdSecrets(Json& value) {
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      std::string lower = key;
      std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (lower.find("password") != std::string::npos ||
          lower.find("secret") != std::string::npos || lower.find("token") != std::string::npos) {
        member = "[withheld]";
      } else {
        withholdSecrets(member);
      }
    }
  } else if (value.is_array()) {
    for (auto& item : value) withholdSecrets(item);
  }
}

std::string dumpHeadersAndBody(const http::Headers& headers, const std::string& body) {
  std::string out;
  for (const auto& header : headers) {
    const bool secret = equalFold(header.name, "Authorization") ||
                        equalFold(header.name, "Proxy-Authorization") ||
                        equalFold(header.name, "Cookie") || equalFold(header.name, "Set-Cookie");
    out += fmt::format("{}: {}\r\n", header.name, secret ? "[withheld]" : header.value);
  }
  out += "\r\n";
  if (body.empty()) return out;
  // Members can be withheld by name only in a body that parses as JSON; of any other body just the
  // size is logged, as in "[12 bytes withheld]".
  auto parsed = json::parse(body);
  if (parsed) {
    withholdSecrets(*parsed);
    out += encodeJson(*parsed);
  } else {
    out += fmt::format("[{} bytes withheld]", body.size());
  }
  return out;
}

}  // namespace

bool isJsonContentType(std::string_view contentType) {
  // The expression is compiled on the first call and kept. regex_search needs no match of the
  // whole text, so "; charset=utf-8" may follow. In "application/problem+json" the optional group
  // takes "problem+".
  static const std::regex pattern("(application|text)/([^;]+\\+)?json",
                                  std::regex::icase | std::regex::ECMAScript);
  return std::regex_search(contentType.begin(), contentType.end(), pattern);
}

bool isXmlContentType(std::string_view contentType) {
  static const std::regex pattern("(application|text)/([^;]+\\+)?xml",
                                  std::regex::icase | std::regex::ECMAScript);
  return std::regex_search(contentType.begin(), contentType.end(), pattern);
}

std::string detectContentType(const RequestBody& body) {
  if (std::holds_alternative<std::string>(body)) return "text/plain; charset=utf-8";
  return "application/json; charset=utf-8";
}

Result<std::string> setBody(const RequestBody& body, std::string_view contentType) {
  std::string bytes;
  if (const auto* text = std::get_if<std::string>(&body)) {
    bytes = *text;
  } else if (isJsonContentType(contentType)) {
    if (const auto* value = std::get_if<Json>(&body)) {
      bytes = encodeJson(*value) + "\n";
    } else if (const auto& model = std::get<std::shared_ptr<const MappedNullable>>(body)) {
      bytes = encodeJson(Json(model->ToMap())) + "\n";
    } else {
      bytes = "null\n";
    }
  }
  // Empty bytes are the sign that no branch applied, as for a model sent as text/plain. An empty
  // text ends here too, whereas the JSON branches write at least a line feed and cannot.
  if (bytes.empty()) return fail(fmt::format("invalid body type {}\n", contentType));
  return bytes;
}

std::string selectHeaderContentType(const std::vector<std::string>& contentTypes) {
  if (contentTypes.empty()) return "";
  if (containsFold(contentTypes, "application/json")) return "application/json";
  return contentTypes.front();
}

std::string selectHeaderAccept(const std::vector<std::string>& accepts) {
  if (accepts.empty()) return "";
  if (containsFold(accepts, "application/json")) return "application/json";
  return fmt::format("{}", fmt::join(accepts, ","));
}

std::string parameterValueToString(const Json& value, std::string_view) {
  switch (value.type()) {
    case Json::value_t::string:
      return value.get<std::string>();
    case Json::value_t::null:
      // A null becomes an empty text here, while addParameter writes the word "null".
      return "";
    case Json::value_t::number_float:
      // Floats are formatted from the double here, unlike in addParameter, which narrows them to
      // float.
      return formatJsonNumber(value.get<double>());
    default:
      return encodeJson(value);
  }
}

std::string parameterValueToString(const MappedNullable& model, std::string_view key) {
  MemberMap members = model.ToMap();
  auto found = members.find(std::string(key));
  return found == members.end() ? "" : parameterValueToString(found->second, key);
}

namespace {

// Walks a JSON value down to its scalars and calls `add` with a name and a text for each. The name
// grows on the way: {"y":{"z":"w"}} under "k" becomes "k[y]" and then "k[y][z]" with "w". An empty
// list or object adds nothing.
template <class Add>
void addParameter(const Add& add, const std::string& key, const Json& value,
                  std::string_view style) {
  switch (value.type()) {
    case Json::value_t::array: {
      size_t index = 0;
      for (const auto& item : value) {
        addParameter(add, style == "deepObject" ? fmt::format("{}[{}]", key, index) : key, item,
                     style);
        ++index;
      }
      return;
    }
    case Json::value_t::object:
      for (const auto& [name, item] : value.items()) {
        addParameter(add, fmt::format("{}[{}]", key, name), item, style);
      }
      return;
    case Json::value_t::null:
      return add(key, "null");
    case Json::value_t::boolean:
      return add(key, value.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer:
      return add(key, std::to_string(value.get<int64_t>()));
    case Json::value_t::number_unsigned:
      return add(key, std::to_string(value.get<uint64_t>()));
    case Json::value_t::number_float:
      // The value is narrowed to single precision before formatting, so digits a float cannot hold
      // are lost; 1234567.0 fits and gives "1.234567e+06".
      return add(key, formatFloat32(static_cast<float>(value.get<double>())));
    case Json::value_t::string:
      return add(key, value.get<std::string>());
    default:
      return add(key, "invalid value");
  }
}

}  // namespace

void parameterAddToHeaderOrQuery(Values& query, std::string_view key, const Json& value,
                                 std::string_view style, std::string_view collectionType) {
  const auto add = [&](const std::string& name, const std::string& text) {
    auto& values = query[name];
    // With "csv" the texts gather in one value: "a" is pushed first, then "b" finds it and the
    // list becomes {"a,b"}. With another collection type "b" becomes a second value.
    if (collectionType == "csv" && !values.empty() && !values.front().empty()) {
      values = {values.front() + "," + text};
    } else {
      values.push_back(text);
    }
  };
  addParameter(add, std::string(key), value, style);
}

void parameterAddToHeaderOrQuery(HeaderParams& headers, std::string_view key, const Json& value,
                                 std::string_view style, std::string_view) {
  const auto add = [&](const std::string& name, const std::string& text) { headers[name] = text; };
  addParameter(add, std::string(key), value, style);
}

std::string formatErrorMessage(std::string_view status, const MappedNullable* model) {
  std::string detail;
  if (model != nullptr) {
    if (auto title = model->ErrorTitle()) detail = *title;
    // A detail without a title still gets the blank before the bracket, so "400 Bad Request" with
    // the detail "why" ends in two blanks and "(why)".
    if (auto text = model->ErrorDetail()) detail = fmt::format("{} ({})", detail, *text);
  }
  return std::string(trimSpace(fmt::format("{} {}", status, detail)));
}

// cfg_ is declared before common_ and so is set when the service is constructed with `this`.
// RadiusAPI is a plain pointer to the object common_ owns and is valid as long as the client
// lives.
APIClient::APIClient(std::shared_ptr<Configuration> cfg)
    : cfg_(std::move(cfg)), common_(std::make_unique<RadiusAPIService>(this)) {
  RadiusAPI = common_.get();
}

// Defined here because the header only forward-declares RadiusAPIService, and unique_ptr needs the
// complete type to delete it.
APIClient::~APIClient() = default;

std::unique_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg) {
  // `cfg` must not be null. The default is written into the shared object, so the caller's
  // configuration holds it afterwards too.
  if (!cfg->HTTPClient) cfg->HTTPClient = DefaultHttpClient();
  return std::make_unique<APIClient>(std::move(cfg));
}

Result<http::Request> APIClient::prepareRequest(
    const Context* ctx, std::string_view path, std::string_view method, const RequestBody* postBody,
    const HeaderParams& headerParamsIn, const Values& queryParams, const Values& formParams) const {
  HeaderParams headerParams = headerParamsIn;
  std::optional<std::string> body;
  if (postBody != nullptr) {
    // The map compares names by case, so the lookup finds the header only when it is spelled
    // "Content-Type".
    auto type = headerParams.find("Content-Type");
    if (type == headerParams.end()) {
      type = headerParams.emplace("Content-Type", detectContentType(*postBody)).first;
    }
    auto bytes = setBody(*postBody, type->second);
    if (!bytes) return fail(bytes.error());
    body = std::move(*bytes);
  }

  const auto type = headerParams.find("Content-Type");
  const std::string contentType = type == headerParams.end() ? "" : type->second;
  if (startsWith(contentType, "multipart/form-data") && !formParams.empty()) {
    return fail("multipart/form-data bodies are not supported");
  }
  if (startsWith(contentType, "application/x-www-form-urlencoded") && !formParams.empty()) {
    if (body)
      return fail("Cannot specify postBody and x-www-form-urlencoded form at the same time.");
    body = http::encodeForm(formParams);
    headerParams["Content-Length"] = std::to_string(body->size());
  }

  CurlUrl url;
  const std::string address(path);
  if (url.handle == nullptr) return fail("out of memory");
  // CURLU_PATH_AS_IS keeps dot segments; without it curl would turn "/a/../b" into "/b".
  if (auto rc = curl_url_set(url.handle, CURLUPART_URL, address.c_str(), CURLU_PATH_AS_IS);
      rc != CURLUE_OK) {
    return fail(urlError(address, rc));
  }
  if (!cfg_->Host.empty()) {
    // Host may carry a port ("host:8443", "[::1]:8443"); it replaces both.
    std::string host = cfg_->Host;
    std::optional<std::string> port;
    const size_t colon = host.rfind(':');
    // A bracketed host has a port if the last colon follows the "]". An unbracketed one has a port
    // if it holds a single colon, so "::1" is taken as a host as a whole.
    if (colon != std::string::npos &&
        (host.front() == '[' ? host.find(']') < colon : host.find(':') == colon)) {
      port = host.substr(colon + 1);
      host.resize(colon);
    }
    if (auto rc = curl_url_set(url.handle, CURLUPART_HOST, host.c_str(), 0); rc != CURLUE_OK) {
      return fail(urlError(cfg_->Host, rc));
    }
    if (auto rc = curl_url_set(url.handle, CURLUPART_PORT, port ? port->c_str() : nullptr, 0);
        rc != CURLUE_OK) {
      return fail(urlError(cfg_->Host, rc));
    }
  }
  if (!cfg_->Scheme.empty()) {
    if (auto rc = curl_url_set(url.handle, CURLUPART_SCHEME, cfg_->Scheme.c_str(), 0);
        rc != CURLUE_OK) {
      return fail(urlError(cfg_->Scheme, rc));
    }
  }
  Values query;
  // The address's own query is decoded and merged first, so for a shared key its values come
  // before those of queryParams. Keeping both in one map sorts the keys and encodes all pairs
  // alike.
  if (auto raw = url.get(CURLUPART_QUERY)) parseQueryInto(*raw, query);
  for (const auto& [key, values] : queryParams) {
    auto& into = query[key];
    into.insert(into.end(), values.begin(), values.end());
  }
  // The query and fragment are appended as written: curl would rewrite the
  // case of percent-escapes.
  const std::optional<std::string> fragment = url.get(CURLUPART_FRAGMENT);
  curl_url_set(url.handle, CURLUPART_QUERY, nullptr, 0);
  curl_url_set(url.handle, CURLUPART_FRAGMENT, nullptr, 0);
  auto full = url.get(CURLUPART_URL);
  if (!full) return fail(fmt::format("parse {}: cannot build the address", quote(address)));
  if (const std::string encoded = encodeQuery(query); !encoded.empty()) *full += "?" + encoded;
  if (fragment) *full += "#" + *fragment;

  http::Request request;
  request.method = std::string(method);
  request.url = std::move(*full);
  if (body) request.body = std::move(*body);
  for (const auto& [name, value] : headerParams) request.headers.push_back({name, value});
  request.headers.push_back({"User-Agent", cfg_->UserAgent});
  if (ctx != nullptr && ctx->Deadline()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *ctx->Deadline() - std::chrono::steady_clock::now());
    // The cast drops fractions of a millisecond, so 0.4 ms left counts as none. The kTimeout cause
    // lets callers recognise the failure with is(kTimeout).
    if (left.count() <= 0) return fail("context deadline exceeded", &kTimeout);
    request.timeout = left;
  }
  for (const auto& [name, value] : cfg_->DefaultHeader) {
    request.headers.push_back({canonicalHeaderKey(name), value});
  }
  return request;
}

Result<http::Response> APIClient::callAPI(const http::Request& request) const {
  if (cfg_->Debug) {
    log::print(fmt::format("\n{} {} HTTP/1.1\r\n{}\n", request.method, request.url,
                           dumpHeadersAndBody(request.headers, request.body)));
  }
  const auto& client = cfg_->HTTPClient ? cfg_->HTTPClient : DefaultHttpClient();
  auto response = client->Do(request);
  // A failed call has no response to print; its error is returned as it came. The status code is
  // not examined here, so an answer such as 404 is passed on like any other.
  if (response && cfg_->Debug) {
    log::print(fmt::format("\n{}\r\n{}\n", response->statusLine,
                           dumpHeadersAndBody(response->headers, response->body)));
  }
  return response;
}

Status APIClient::decode(std::string& target, std::string_view body, std::string_view) const {
  if (!body.empty()) target = std::string(body);
  return {};
}

Status APIClient::decode(Json& target, std::string_view body, std::string_view contentType) const {
  if (body.empty()) return {};
  auto parsed = parseJsonAnswer(body, contentType);
  if (!parsed) return fail(parsed.error());
  target = std::move(*parsed);
  return {};
}

Result<Json> APIClient::parseJsonAnswer(std::string_view body, std::string_view contentType) const {
  // The type is checked before parsing, so an HTML page gives "undefined response type" instead of
  // a syntax error. The model overload of decode in the header goes through here as well.
  if (!isJsonContentType(contentType)) return fail("undefined response type");
  return json::parse(body);
}

}  // namespace talvane::ciam
