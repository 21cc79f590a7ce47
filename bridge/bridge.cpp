/*
 * Dispatches page calls to bound operations by name and generates the script through which the
 * page makes them. Text entry points parse the arguments first, and every path ends in
 * Bridge::call, which turns refusals and exceptions into error texts. The asynchronous path picks
 * the calling thread or the pool, and the awaiting calls are built on top of it. Workers read the
 * operation list without a lock, so binding has to be finished before calls start.
 */
#include "bridge/bridge.hpp"

#include <atomic>
#include <exception>
#include <future>
#include <memory>
#include <thread>

#include "bridge/worker_pool.hpp"
#include "common/quote.hpp"

namespace talvane::bridge {
namespace {

// A call's arguments from their JSON text, or the call's refusal.
std::expected<json::Json, std::string> parseArguments(std::string_view name,
                                                      std::string_view text) {
  auto arguments = json::parse(text);
  if (!arguments) return std::unexpected(fmt::format("{}: {}", name, arguments.error().text()));
  return std::move(*arguments);
}

}  // namespace

CallResult Bridge::call(std::string_view name, const json::Json& arguments) const {
  for (const auto& operation : operations_) {
    // Binding does not reject duplicates, so with two operations of the same name the first one
    // bound answers.
    if (operation.name != name) continue;
    if (!arguments.is_array()) {
      return std::unexpected(fmt::format("{}: arguments must be a JSON array", name));
    }
    // The count must match exactly, because the decoder indexes one element per parameter. An
    // absent optional still has to be passed as null: two elements for an arity of 3 are refused.
    if (arguments.size() != operation.arity) {
      return std::unexpected(fmt::format("{} takes {} arguments, received {}", name,
                                         operation.arity, arguments.size()));
    }
    // An exception from the operation becomes an ordinary error here, so that it cannot escape
    // into a pool thread.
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
  auto arguments = parseArguments(name, argumentsText);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  return call(name, *arguments);
}

bool Bridge::runsInline(std::string_view name) const {
  for (const auto& operation : operations_) {
    if (operation.name == name) return operation.runs == Runs::Inline;
  }
  // An unknown name therefore goes to a worker, where call() refuses it.
  return false;
}

void Bridge::callAsync(std::string name, std::string argumentsText,
                       std::function<void(CallResult)> done) const {
  auto arguments = parseArguments(name, argumentsText);
  if (!arguments) {
    done(std::unexpected(std::move(arguments.error())));
    return;
  }
  callParsedAsync(std::move(name), std::move(*arguments), std::move(done));
}

void Bridge::callParsedAsync(std::string name, json::Json arguments,
                             std::function<void(CallResult)> done) const {
  // This test reads the name before the hand-over below moves it away.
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
  // The two callbacks share the result through the pointer: the first fills it, the second moves
  // it out. The raw `this` means the bridge must outlive every submitted call.
  callPool().submit([this, result, name = std::move(name),
                     arguments = std::move(arguments)] { *result = call(name, arguments); },
                    [result, done = std::move(done)] { done(std::move(*result)); });
}

std::optional<CallResult> Bridge::callAwaiting(std::string name, json::Json arguments,
                                               std::chrono::microseconds within,
                                               std::function<void(CallResult)> late) const {
  // kWaiting until the worker has the outcome (kDone) or the caller stopped
  // waiting for it (kLate: the worker then hands it to `late`).
  struct Handover {
    enum State { kWaiting, kDone, kLate };
    std::atomic<int> state{kWaiting};
    CallResult outcome;
    std::function<void(CallResult)> late;
  };
  // Shared ownership lets the worker finish with this state after the caller has timed out and
  // returned.
  auto handover = std::make_shared<Handover>();
  handover->late = std::move(late);
  callParsedAsync(std::move(name), std::move(arguments), [handover](CallResult outcome) {
    // The outcome is stored before the state changes, so a caller that sees kDone can read it.
    handover->outcome = std::move(outcome);
    int waiting = Handover::kWaiting;
    // Only one side can move the state out of kWaiting. If the caller got there first, this
    // exchange fails and the outcome goes to `late`, so it is delivered exactly once.
    if (!handover->state.compare_exchange_strong(waiting, Handover::kDone)) {
      handover->late(std::move(handover->outcome));
    }
  });
  // The clock starts after the hand-over, so `within` does not limit an inline operation: that one
  // is already kDone here and the loop is skipped.
  const auto until = std::chrono::steady_clock::now() + within;
  while (handover->state.load() == Handover::kWaiting && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  int waiting = Handover::kWaiting;
  // The worker may finish between the loop's last check and this line. The exchange then fails,
  // and the outcome is returned although the time is up.
  if (handover->state.compare_exchange_strong(waiting, Handover::kLate)) return std::nullopt;
  return std::move(handover->outcome);
}

CallResult Bridge::callAndWait(std::string name, std::string_view argumentsText) const {
  auto arguments = parseArguments(name, argumentsText);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  std::promise<CallResult> late;
  // The callback may refer to the local promise because it runs only when callAwaiting returned
  // nothing, and then the line below blocks until the value is set.
  auto outcome = callAwaiting(std::move(name), std::move(*arguments), kAnswerAtOnceWithin,
                              [&late](CallResult result) { late.set_value(std::move(result)); });
  return outcome ? std::move(*outcome) : late.get_future().get();
}

json::Ordered describe(const Bridge& bridge) {
  json::Ordered operations = json::Ordered::array();
  for (const auto& operation : bridge.operations()) {
    operations.push_back(
        {{"name", operation.name}, {"params", operation.params}, {"result", operation.result}});
  }
  return {{"operations", std::move(operations)}};
}

std::string pageScript(const Bridge& bridge, std::string_view transport,
                       std::string_view shellMembers) {
  std::string script = "(() => {\n  const send = ";
  script += transport;
  script += ";\n  const App = {};\n";
  for (const auto& operation : bridge.operations()) {
    std::string parameters;
    // For an arity of 2 this gives "a0, a1", used both as the parameter list and as the array
    // sent, so an argument the page omits still takes its place.
    for (size_t i = 0; i < operation.arity; ++i) {
      if (i > 0) parameters += ", ";
      parameters += fmt::format("a{}", i);
    }
    // The name is written as a JSON string, which quotes and escapes it for the script.
    script += fmt::format("  App[{}] = ({}) => send({}, [{}]);\n", json::dump(operation.name),
                          parameters, json::dump(operation.name), parameters);
  }
  // Doubled braces are fmt's escape for single ones. `shellMembers` goes in as source, after a
  // comma only when there is something to add.
  script += fmt::format(
      "  Object.freeze(App);\n"
      "  Object.defineProperty(window, 'talvane', {{value: Object.freeze({{App{}{}}}), "
      "configurable: false, writable: false}});\n"
      "}})();\n",
      shellMembers.empty() ? "" : ", ", shellMembers);
  return script;
}

}  // namespace talvane::bridge
