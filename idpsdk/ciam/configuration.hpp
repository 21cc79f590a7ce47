// Configuration of the CIAM session client: the servers to call, default
// headers, the user agent and the HTTP client; and the call context whose
// values choose a server per call.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.hpp"
#include "idpsdk/http/http.hpp"

namespace talvane::ciam {

// Names a value carried by a Context.
struct contextKey {
  std::string_view name;
  // "auth " followed by the name.
  std::string String() const { return "auth " + std::string(name); }
  bool operator<(const contextKey& other) const { return name < other.name; }
};

// Index into the server list.
inline constexpr contextKey ContextServerIndex{"serverIndex"};
// Operation key -> index into that operation's server list.
inline constexpr contextKey ContextOperationServerIndices{"serverOperationIndices"};
// Placeholder name -> value.
inline constexpr contextKey ContextServerVariables{"serverVariables"};
// Operation key -> (placeholder name -> value).
inline constexpr contextKey ContextOperationServerVariables{"serverOperationVariables"};

// The values a call's context may carry. Each key expects one alternative; a
// value of another kind makes server selection fail naming the kind found.
using ContextValue = std::variant<int, int64_t, bool, std::string, std::map<std::string, int>,
                                  std::map<std::string, std::string>,
                                  std::map<std::string, std::map<std::string, std::string>>>;

// The kind's name as the selection errors print it ("int", "map[string]string").
std::string_view contextValueKind(const ContextValue& value);

// A call's context: values that choose the server, and an optional deadline
// that bounds the request (none: only the HTTP client's own limit applies).
class Context {
 public:
  Context WithValue(contextKey key, ContextValue value) const;
  Context WithDeadline(std::chrono::steady_clock::time_point deadline) const;
  const ContextValue* Value(contextKey key) const;
  std::optional<std::chrono::steady_clock::time_point> Deadline() const { return deadline_; }

 private:
  std::map<contextKey, ContextValue> values_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// The context with no values, no deadline, never cancelled.
inline Context Background() { return Context(); }

struct ServerVariable {
  std::string Description;
  std::string DefaultValue;
  std::vector<std::string> EnumValues;  // empty: any value
};

struct ServerConfiguration {
  std::string URL;  // may hold placeholders: a variable's name in braces
  std::string Description;
  std::map<std::string, ServerVariable> Variables;
};

struct ServerConfigurations : std::vector<ServerConfiguration> {
  using std::vector<ServerConfiguration>::vector;

  // The address of server `index` with its placeholders replaced by the given
  // values (each checked against the variable's allowed values) or by the
  // defaults. Fails with "index %v out of range %v" or "the variable %s in the
  // server URL has invalid value %v. Must be %v".
  Result<std::string> URL(int index,
                          const std::map<std::string, std::string>* variables = nullptr) const;
};

// An HTTP client: one connection pool and the settings every request gets.
struct HttpClient {
  std::shared_ptr<http::Client> transport = std::make_shared<http::Client>();
  std::chrono::milliseconds timeout{0};  // overall limit per request; 0: the transport's default
  bool verifyTls = true;
  std::string caFile;          // CA certificates trusted besides the system's roots
  std::string caFileForTests;  // tests only: trusted roots replacing the system's
  // Sees every request as sent and its outcome, with the time it took.
  std::function<void(const http::Request&, const Result<http::Response>&, std::chrono::nanoseconds)>
      observer;

  // Sends `request` with these settings; a context deadline in the request's
  // own timeout only shortens the limit.
  Result<http::Response> Do(http::Request request) const;
};

// The process-wide client used when a configuration brings none.
std::shared_ptr<const HttpClient> DefaultHttpClient();

struct Configuration {
  std::string Host;    // when set, replaces the host of every request address
  std::string Scheme;  // when set, replaces the scheme of every request address
  std::map<std::string, std::string> DefaultHeader;
  std::string UserAgent;
  bool Debug = false;  // log every request and answer (secrets withheld)
  ServerConfigurations Servers;
  // Operation key ("RadiusAPIService.CreateRadiusSession") -> its own servers.
  std::map<std::string, ServerConfigurations> OperationServers;
  std::shared_ptr<const HttpClient> HTTPClient;  // shared, not owned

  // Stores `value` under `key`, replacing an earlier value.
  void AddDefaultHeader(std::string key, std::string value);

  // The base address for an operation: its own servers if any, else Servers,
  // at the index and with the variables the context carries (index 0 and
  // the defaults without a context).
  Result<std::string> ServerURLWithContext(const Context* ctx, std::string_view endpoint) const;
};

std::shared_ptr<Configuration> NewConfiguration();

// Context readers; each fails when the value under its key is of the wrong kind.
Result<int> getServerIndex(const Context& ctx);
Result<int> getServerOperationIndex(const Context& ctx, std::string_view endpoint);
Result<std::optional<std::map<std::string, std::string>>> getServerVariables(const Context& ctx);
Result<std::optional<std::map<std::string, std::string>>> getServerOperationVariables(
    const Context& ctx, std::string_view endpoint);

}  // namespace talvane::ciam
