// The generic REST core of the CIAM session client: preparing a request from
// an address path, parameters and a body; sending it through the
// configuration's HTTP client; decoding the answer; and the error record of
// failed calls.
//
// Body kinds: texts and JSON (models and JSON values). XML bodies and answers,
// multipart forms, file uploads and file answers are not supported.
#pragma once

#include <fmt/format.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/error.hpp"
#include "idpsdk/ciam/configuration.hpp"
#include "idpsdk/ciam/utils.hpp"
#include "idpsdk/http/http.hpp"

namespace talvane::ciam {

class RadiusAPIService;

// The failure of a call the service answered, or whose answer could not be
// read: the text, the raw answer body and the decoded error model, if any.
class GenericOpenAPIError {
 public:
  explicit GenericOpenAPIError(std::string error, std::string body = {},
                               std::shared_ptr<const MappedNullable> model = nullptr)
      : body_(std::move(body)), error_(std::move(error)), model_(std::move(model)) {}

  const std::string& Error() const { return error_; }
  const std::string& Body() const { return body_; }
  const std::shared_ptr<const MappedNullable>& Model() const { return model_; }

 private:
  std::string body_;
  std::string error_;
  std::shared_ptr<const MappedNullable> model_;
};

// Query and form parameters: name -> values in order.
using Values = std::map<std::string, std::vector<std::string>>;
// Header parameters: name (as spelled) -> value.
using HeaderParams = std::map<std::string, std::string>;

// A request body: a text is sent as it is; a model or a JSON value is written
// as JSON when the content type is a JSON type.
using RequestBody = std::variant<std::string, Json, std::shared_ptr<const MappedNullable>>;

// Content type matching (anywhere, ignoring case) "application/" or "text/",
// optionally a run without ";" ending in "+", then "json" (or "xml").
bool isJsonContentType(std::string_view contentType);
bool isXmlContentType(std::string_view contentType);

// "application/json; charset=utf-8" for models and JSON values,
// "text/plain; charset=utf-8" for texts.
std::string detectContentType(const RequestBody& body);

// The bytes of `body` for `contentType`; JSON ends with one line feed. Fails
// with "invalid body type %s\n" when nothing results.
Result<std::string> setBody(const RequestBody& body, std::string_view contentType);

// "" for no types, "application/json" when listed (ignoring case), else the
// first type (the content type) or all of them joined by "," (the accept list).
std::string selectHeaderContentType(const std::vector<std::string>& contentTypes);
std::string selectHeaderAccept(const std::vector<std::string>& accepts);

// A path parameter's text: a text gives itself, another JSON value its plain
// text form; a model gives the text of its member under `key` ("" if unset).
std::string parameterValueToString(const Json& value, std::string_view key);
std::string parameterValueToString(const MappedNullable& model, std::string_view key);

// Adds `value` to a query (a list adds each element, a map or a model each
// member under "key[name]"; style "deepObject" puts list indices in brackets
// too; collection type "csv" appends to an existing first value after ",").
void parameterAddToHeaderOrQuery(Values& query, std::string_view key, const Json& value,
                                 std::string_view style, std::string_view collectionType);
// The same for headers: the key's value is set.
void parameterAddToHeaderOrQuery(HeaderParams& headers, std::string_view key, const Json& value,
                                 std::string_view style, std::string_view collectionType);

// A plain error with the formatted text.
template <class... Args>
Error reportError(fmt::format_string<Args...> format, Args&&... args) {
  return Error(fmt::format(format, std::forward<Args>(args)...));
}

// "404 Not Found" plus the model's title and "(detail)" when it has them.
std::string formatErrorMessage(std::string_view status, const MappedNullable* model);

class APIClient {
 public:
  explicit APIClient(std::shared_ptr<Configuration> cfg);
  ~APIClient();
  APIClient(const APIClient&) = delete;
  APIClient& operator=(const APIClient&) = delete;

  const Configuration& GetConfig() const { return *cfg_; }

  // Builds the HTTP request: body bytes and content type, form body, address
  // with the configured host and scheme and the encoded query (keys in
  // ascending order, "[" and "]" kept in keys), the header parameters as
  // spelled, "User-Agent", and every default header added beside them.
  Result<http::Request> prepareRequest(const Context* ctx, std::string_view path,
                                       std::string_view method, const RequestBody* postBody,
                                       const HeaderParams& headerParams, const Values& queryParams,
                                       const Values& formParams) const;

  // Sends through the configuration's HTTP client; with Debug set, the
  // request and the answer are logged with credentials and bodies that may
  // hold secrets withheld.
  Result<http::Response> callAPI(const http::Request& request) const;

  // Reads an answer body into `target`. An empty body leaves `target` as it
  // was; a text target takes the body; a JSON content type is read as JSON
  // (models leniently); any other type fails with "undefined response type".
  Status decode(std::string& target, std::string_view body, std::string_view contentType) const;
  Status decode(Json& target, std::string_view body, std::string_view contentType) const;
  template <class Model>
  requires std::is_base_of_v<MappedNullable, Model> Status decode(Model& target,
                                                                  std::string_view body,
                                                                  std::string_view contentType)
  const {
    if (body.empty()) return {};
    auto parsed = parseJsonAnswer(body, contentType);
    if (!parsed) return fail(parsed.error());
    return readModel(*parsed, target);
  }

  // The RADIUS session operations, served through this client.
  RadiusAPIService* RadiusAPI;

 private:
  Result<Json> parseJsonAnswer(std::string_view body, std::string_view contentType) const;

  std::shared_ptr<Configuration> cfg_;
  std::unique_ptr<RadiusAPIService> common_;
};

// A client for `cfg` (which it shares, not copies); a configuration without
// an HTTP client gets DefaultHttpClient().
std::unique_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg);

}  // namespace talvane::ciam
