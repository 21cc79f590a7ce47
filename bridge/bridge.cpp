#include "bridge/bridge.hpp"

#include <exception>
#include <memory>

#include "bridge/worker_pool.hpp"
#include "common/quote.hpp"

namespace talvane::bridge {

CallResult Bridge::call(std::string_view name, const json::Json& arguments) const {
  for (const auto& operation : operations_) {
    if (operation.name != name) continue;
    if (!arguments.is_array()) {
      return std::unexpected(fmt::format("{}: arguments must be a JSON array", name));
    }
    if (arguments.size() != operation.arity) {
      return std::unexpected(fmt::format("{} takes {} arguments, received {}", name,
                                         operation.arity, arguments.size()));
    }
    try {
      return operation.invoke(arguments);
    } catch (const std::exception& e) {
      return std::unexpected(fmt::format("{}: internal error: {}", name, e.what()));
    } catch (...) {
      return std::unexpected(fmt::format("{}: internal error", name));
    }
  }
  return std::unexpected(fmt::format("unknown operation {}", quote(name)));
}

CallResult Bridge::callText(std::string_view name, std::string_view argumentsText) const {
  auto arguments = json::parse(argumentsText);
  if (!arguments) return std::unexpected(fmt::format("{}: {}", name, arguments.error().text()));
  return call(name, *arguments);
}

bool Bridge::runsInline(std::string_view name) const {
  for (const auto& operation : operations_) {
    if (operation.name == name) return operation.runs == Runs::Inline;
  }
  return false;
}

void Bridge::callAsync(std::string name, std::string argumentsText,
                       std::function<void(CallResult)> done) const {
  auto arguments = json::parse(argumentsText);
  if (!arguments) {
    done(std::unexpected(fmt::format("{}: {}", name, arguments.error().text())));
    return;
  }
  callParsedAsync(std::move(name), std::move(*arguments), std::move(done));
}

void Bridge::callParsedAsync(std::string name, json::Json arguments,
                             std::function<void(CallResult)> done) const {
  if (runsInline(name)) {
    done(call(name, arguments));
    return;
  }
  // Persistent workers: a call only hands over to an idle thread, and the
  // pool grows while every worker is busy, so calls still overlap.
  // The result goes out after the worker counts itself idle again, so a
  // caller answering with its next call finds this worker instead of
  // starting another.
  auto result = std::make_shared<CallResult>();
  callPool().submit([this, result, name = std::move(name),
                     arguments = std::move(arguments)] { *result = call(name, arguments); },
                    [result, done = std::move(done)] { done(std::move(*result)); });
}

json::Ordered describe(const Bridge& bridge) {
  json::Ordered operations = json::Ordered::array();
  for (const auto& operation : bridge.operations()) {
    operations.push_back(
        {{"name", operation.name}, {"params", operation.params}, {"result", operation.result}});
  }
  return {{"operations", std::move(operations)}};
}

std::string pageScript(const Bridge& bridge, std::string_view transport) {
  std::string script = "(() => {\n  const send = ";
  script += transport;
  script += ";\n  const App = {};\n";
  for (const auto& operation : bridge.operations()) {
    std::string parameters;
    for (size_t i = 0; i < operation.arity; ++i) {
      if (i > 0) parameters += ", ";
      parameters += fmt::format("a{}", i);
    }
    script += fmt::format("  App[{}] = ({}) => send({}, [{}]);\n", json::dump(operation.name),
                          parameters, json::dump(operation.name), parameters);
  }
  script +=
      "  Object.freeze(App);\n"
      "  Object.defineProperty(window, 'talvane', {value: Object.freeze({App}), "
      "configurable: false, writable: false});\n"
      "})();\n";
  return script;
}

}  // namespace talvane::bridge
