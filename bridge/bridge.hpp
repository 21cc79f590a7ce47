// The script bridge's backend half: operations bound by name, called with a
// JSON array of arguments, answering the result's JSON or an error text.
// The window shell and the test bridge server both carry calls to a Bridge.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "common/quote.hpp"

namespace talvane::bridge {

// The outcome of one call: the result as JSON (null for operations that only
// fail or succeed), or the error text the page's promise rejects with.
using CallResult = std::expected<json::Ordered, std::string>;

// How long a caller waits for a worker's outcome to answer it itself before
// leaving it to come later: well below a frame, above what a store operation
// takes.
inline constexpr auto kAnswerAtOnceWithin = std::chrono::microseconds(300);

namespace detail {

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {
  using Value = T;
};

// The shape a call of an operation returning R resolves with.
template <class R>
json::Ordered resultShape() {
  using Plain = std::remove_cvref_t<R>;
  if constexpr (IsResult<Plain>::value) {
    if constexpr (std::is_void_v<typename IsResult<Plain>::Value>) {
      return "null";
    } else {
      return json::shapeOf<typename IsResult<Plain>::Value>();
    }
  } else {
    return json::shapeOf<Plain>();
  }
}

template <class R>
CallResult toCallResult(R&& result) {
  using Plain = std::remove_cvref_t<R>;
  if constexpr (IsResult<Plain>::value) {
    if (!result) return std::unexpected(result.error().text());
    if constexpr (std::is_void_v<typename IsResult<Plain>::Value>) {
      return json::Ordered();
    } else {
      return json::toJson(*result);
    }
  } else {
    return json::toJson(result);
  }
}

}  // namespace detail

// Where the calls of an operation run.
enum class Runs {
  // On the call pool: whatever may block (the network, the preset store), so
  // that a slow server never holds up the page or another call.
  OnWorker,
  // On the caller's thread, answered at once: only for operations that touch
  // neither the network nor the disk and take microseconds.
  Inline,
};

class Bridge {
 public:
  struct Operation {
    std::string name;
    size_t arity;
    std::function<CallResult(const json::Json& arguments)> invoke;
    json::Ordered params;  // one shape per parameter
    json::Ordered result;  // the shape the call resolves with
    Runs runs = Runs::OnWorker;
  };

  // Binds `fn`, called with arguments decoded as Params. It may return
  // Result<T> (resolves with T's JSON), Status (resolves with null) or a plain
  // value. A trailing std::optional parameter takes null as "absent".
  template <class... Params, class Fn>
  void bind(std::string name, Fn fn, Runs runs = Runs::OnWorker) {
    using Returned = std::invoke_result_t<Fn&, std::remove_cvref_t<Params>&&...>;
    operations_.push_back(Operation{
        name, sizeof...(Params),
        [name, fn = std::move(fn)](const json::Json& arguments) -> CallResult {
          std::tuple<std::remove_cvref_t<Params>...> decoded{};
          std::string failure;
          decodeArguments(name, arguments, decoded, failure, std::index_sequence_for<Params...>{});
          if (!failure.empty()) return std::unexpected(failure);
          return detail::toCallResult(std::apply(fn, std::move(decoded)));
        },
        json::Ordered::array({json::shapeOf<std::remove_cvref_t<Params>>()...}),
        detail::resultShape<Returned>(), runs});
  }

  const std::vector<Operation>& operations() const { return operations_; }

  // Runs one call on the calling thread. Never throws.
  CallResult call(std::string_view name, const json::Json& arguments) const;
  // Same, with the arguments as JSON text.
  CallResult callText(std::string_view name, std::string_view argumentsText) const;

  // Whether calls of the operation run inline (an unknown name does not).
  bool runsInline(std::string_view name) const;

  // Runs the call on a worker of the call pool, so calls overlap, and hands
  // the outcome to `done` on that worker. An operation bound to run inline
  // runs on the calling thread instead, `done` before callAsync returns, as
  // does a refusal of arguments that are not JSON.
  void callAsync(std::string name, std::string argumentsText,
                 std::function<void(CallResult)> done) const;
  // Same, with the arguments already parsed.
  void callParsedAsync(std::string name, json::Json arguments,
                       std::function<void(CallResult)> done) const;

  // Runs the call like callParsedAsync and waits up to `within` on the
  // calling thread, answering the outcome when it came in time: a quick call
  // then costs no wake-up of the caller. A later outcome goes to `late` on the
  // worker, and this answers nothing.
  std::optional<CallResult> callAwaiting(std::string name, json::Json arguments,
                                         std::chrono::microseconds within,
                                         std::function<void(CallResult)> late) const;
  // A blocking call from a thread that has nothing else to do: awaited as the
  // window awaits it, for kAnswerAtOnceWithin, then asleep.
  CallResult callAndWait(std::string name, std::string_view argumentsText) const;

 private:
  template <class Tuple, size_t... I>
  static void decodeArguments(const std::string& name, const json::Json& arguments, Tuple& out,
                              std::string& failure, std::index_sequence<I...>) {
    (decodeOne<I>(name, arguments, std::get<I>(out), failure), ...);
  }

  template <size_t I, class T>
  static void decodeOne(const std::string& name, const json::Json& arguments, T& out,
                        std::string& failure) {
    if (!failure.empty()) return;
    auto status = json::fromJson(arguments[I], out, fmt::format("argument {}", I + 1));
    if (!status) failure = fmt::format("{}: {}", name, status.error().text());
  }

  std::vector<Operation> operations_;
};

// Binds `object.method` under `name`; its parameter list is the operation's.
// `object` must outlive the bridge.
template <class Object, class R, class... Params>
void bindMethod(Bridge& bridge, std::string name, Object& object, R (Object::*method)(Params...),
                Runs runs = Runs::OnWorker) {
  bridge.bind<Params...>(
      std::move(name),
      [&object, method](Params... arguments) -> R {
        return (object.*method)(std::forward<Params>(arguments)...);
      },
      runs);
}
template <class Object, class R, class... Params>
void bindMethod(Bridge& bridge, std::string name, const Object& object,
                R (Object::*method)(Params...) const, Runs runs = Runs::OnWorker) {
  bridge.bind<Params...>(
      std::move(name),
      [&object, method](Params... arguments) -> R {
        return (object.*method)(std::forward<Params>(arguments)...);
      },
      runs);
}

// The bound operations with their parameter and result shapes, as
// {"operations": [{"name", "params": [shape...], "result": shape}, ...]}:
// the page's bridge module is checked against it.
json::Ordered describe(const Bridge& bridge);

// JavaScript that defines `window.talvane.App` with one async function per
// operation, each taking exactly the operation's parameters (so an undefined
// trailing argument crosses as null). `transport` is an expression for a
// function (name, argumentsArray) returning a promise that resolves with the
// result and rejects with the error text. `shellMembers` are further members
// of `window.talvane` as object-literal source ("savesDownloads: true"), for
// what the hosting shell offers the page beside the operations.
std::string pageScript(const Bridge& bridge, std::string_view transport,
                       std::string_view shellMembers = {});

}  // namespace talvane::bridge
