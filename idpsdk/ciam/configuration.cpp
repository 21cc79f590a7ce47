#include "idpsdk/ciam/configuration.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace talvane::ciam {
namespace {

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty, or the loop would never end; callers here pass at
// least the two braces.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

std::string bracketList(const std::vector<std::string>& values) {
  return fmt::format("[{}]", fmt::join(values, " "));
}

}  // namespace

std::string_view contextValueKind(const ContextValue& value) {
  // Order must follow the alternatives of ContextValue, because index() selects the name. The
  // assertion compares only the counts.
  static constexpr std::string_view kNames[] = {
      "int",
      "int64",
      "bool",
      "string",
      "map[string]int",
      "map[string]string",
      "map[string]map[string]string",
  };
  static_assert(std::size(kNames) == std::variant_size_v<ContextValue>);
  return kNames[value.index()];
}

Context Context::WithValue(contextKey key, ContextValue value) const {
  // The copy carries the deadline and the earlier values along, and the source context stays as it
  // was.
  Context next = *this;
  next.values_.insert_or_assign(key, std::move(value));
  return next;
}

Context Context::WithDeadline(std::chrono::steady_clock::time_point deadline) const {
  Context next = *this;
  next.deadline_ = deadline;
  return next;
}

// The pointer refers into this context's map, so it must not outlive the context. Null means the
// key is absent.
const ContextValue* Context::Value(contextKey key) const {
  auto found = values_.find(key);
  return found == values_.end() ? nullptr : &found->second;
}

Result<std::string> ServerConfigurations::URL(
    int index, const std::map<std::string, std::string>* variables) const {
  if (index < 0 || static_cast<size_t>(index) >= size()) {
    // The size becomes signed before the subtraction, so an empty list reports -1 as its last
    // index instead of wrapping around.
    return fail(fmt::format("index {} out of range {}", index, static_cast<long>(size()) - 1));
  }
  const ServerConfiguration& server = (*this)[static_cast<size_t>(index)];
  std::string url = server.URL;
  // Only declared variables are visited: a given name the server does not declare is ignored, and
  // an undeclared placeholder stays in the address.
  for (const auto& [name, variable] : server.Variables) {
    const std::string placeholder = "{" + name + "}";
    const std::string* given = nullptr;
    if (variables != nullptr) {
      if (auto found = variables->find(name); found != variables->end()) given = &found->second;
    }
    if (given != nullptr) {
      const auto& allowed = variable.EnumValues;
      // An empty list accepts any value. Defaults are inserted below without this check.
      if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), *given) == allowed.end()) {
        return fail(
            fmt::format("the variable {} in the server URL has invalid value {}. Must be {}", name,
                        *given, bracketList(allowed)));
      }
      replaceAll(url, placeholder, *given);
    } else {
      replaceAll(url, placeholder, variable.DefaultValue);
    }
  }
  return url;
}

Result<http::Response> HttpClient::Do(http::Request request) const {
  if (timeout.count() > 0 && (request.timeout.count() <= 0 || request.timeout > timeout)) {
    request.timeout = timeout;
  }
  request.verifyTls = verifyTls;
  request.caFile = caFile;
  request.caFileForTests = caFileForTests;
  const auto start = std::chrono::steady_clock::now();
  auto response = transport->send(request);
  if (observer) observer(request, response, std::chrono::steady_clock::now() - start);
  return response;
}

std::shared_ptr<const HttpClient> DefaultHttpClient() {
  // Built once on first use, even with concurrent callers, so they all share one transport.
  static const auto client = std::make_shared<const HttpClient>();
  return client;
}

void Configuration::AddDefaultHeader(std::string key, std::string value) {
  DefaultHeader.insert_or_assign(std::move(key), std::move(value));
}

Result<std::string> Configuration::ServerURLWithContext(const Context* ctx,
                                                        std::string_view endpoint) const {
  // An entry for the operation replaces the shared list even when it is empty; URL then fails
  // instead of falling back.
  auto own = OperationServers.find(std::string(endpoint));
  const ServerConfigurations& servers = own != OperationServers.end() ? own->second : Servers;
  if (ctx == nullptr) return servers.URL(0, nullptr);
  auto index = getServerOperationIndex(*ctx, endpoint);
  if (!index) return fail(index.error());
  auto variables = getServerOperationVariables(*ctx, endpoint);
  if (!variables) return fail(variables.error());
  // The pointer refers to the local map, which lives until URL returns. An empty optional becomes
  // null and selects the defaults.
  return servers.URL(*index, *variables ? &**variables : nullptr);
}

std::shared_ptr<Configuration> NewConfiguration() {
  auto cfg = std::make_shared<Configuration>();
  cfg->UserAgent = "OpenAPI-Generator/1.0.0/cpp";
  cfg->Servers = {{.URL = "https://localhost:8443/default/default",
                   .Description = "No description provided",
                   .Variables = {}}};
  return cfg;
}

Result<int> getServerIndex(const Context& ctx) {
  const ContextValue* value = ctx.Value(ContextServerIndex);
  if (value == nullptr) return 0;
  // Only an exact int matches; an int64_t holding 1 is refused as "int64".
  if (const int* index = std::get_if<int>(value)) return *index;
  return fail(fmt::format("Invalid type {} should be int", contextValueKind(*value)));
}

Result<int> getServerOperationIndex(const Context& ctx, std::string_view endpoint) {
  if (const ContextValue* value = ctx.Value(ContextOperationServerIndices)) {
    const auto* indices = std::get_if<std::map<std::string, int>>(value);
    if (indices == nullptr) {
      return fail(
          fmt::format("Invalid type {} should be map[string]int", contextValueKind(*value)));
    }
    if (auto found = indices->find(std::string(endpoint)); found != indices->end()) {
      return found->second;
    }
  }
  return getServerIndex(ctx);
}

Result<std::optional<std::map<std::string, std::string>>> getServerVariables(const Context& ctx) {
  const ContextValue* value = ctx.Value(ContextServerVariables);
  if (value == nullptr) return std::nullopt;
  if (const auto* variables = std::get_if<std::map<std::string, std::string>>(value)) {
    return *variables;
  }
  return fail(fmt::format(
      "ctx value of ContextServerVariables has invalid type {} should be map[string]string",
      contextValueKind(*value)));
}

Result<std::optional<std::map<std::string, std::string>>> getServerOperationVariables(
    const Context& ctx, std::string_view endpoint) {
  // The operation's map replaces the general one and is not merged with it: with general {v: g, w:
  // h} and {v: o} here, w takes its default.
  if (const ContextValue* value = ctx.Value(ContextOperationServerVariables)) {
    using PerOperation = std::map<std::string, std::map<std::string, std::string>>;
    const auto* variables = std::get_if<PerOperation>(value);
    if (variables == nullptr) {
      return fail(
          fmt::format("ctx value of ContextOperationServerVariables has invalid type {} should be "
                      "map[string]map[string]string",
                      contextValueKind(*value)));
    }
    if (auto found = variables->find(std::string(endpoint)); found != variables->end()) {
      return found->second;
    }
  }
  return getServerVariables(ctx);
}

}  // namespace talvane::ciam
