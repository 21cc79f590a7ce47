#include "bridge/bridge.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace talvane::bridge {
namespace {

struct Form {
  std::string Name;
  // The default is what a record without the "port" key ends up with.
  int64_t Port = 0;
};
// The strings given here are the JSON keys, for reading and writing alike: Name travels as "name".
template <class F>
void describe(Form& r, F& f) {
  f("name", r.Name);
  f("port", r.Port);
}

// Only the shape of this record is tested; no call ever decodes one.
struct Login {
  std::string User;
  std::string Password;
  std::map<std::string, std::vector<bool>> Flags;
};
template <class F>
void describe(Login& r, F& f) {
  f("user", r.User);
  // The mark leaves the field's shape at "string" but adds its key to the record's "secrets" list.
  f("password", r.Password, json::Secret);
  // Leaving out empty values does not show in the shape: "flags" is described like any other
  // field.
  f("flags", r.Flags, json::Omit::IfEmpty);
}

// An object whose methods are bound one line each.
class Counter {
 public:
  // Returns the running total, so successive calls reveal whether they reached the same object. An
  // absent note leaves the notes as they were.
  Result<int64_t> Add(int64_t by, const std::optional<std::string>& note) {
    total_ += by;
    if (note) notes_ += *note;
    return total_;
  }
  std::string Notes() const { return notes_; }

 private:
  int64_t total_ = 0;
  std::string notes_;
};

// GoogleTest builds a new fixture for each test, so an operation bound inside one test is unknown
// to the others.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parameter types are spelled out because bind cannot deduce them from the lambda.
    // Together the four operations cover a Result with a value, a plain value, a failed Status and
    // a successful one.
    bridge.bind<Form>("Echo", [](Form form) -> Result<Form> { return form; });
    bridge.bind<std::string, std::optional<std::string>>(
        "Token", [](const std::string& name, const std::optional<std::string>& token) {
          return name + ":" + (token ? *token : std::string("absent"));
        });
    bridge.bind<std::string>("Fail", [](const std::string& text) -> Status { return fail(text); });
    bridge.bind<>("Nothing", [] { return Status{}; });
  }
  Bridge bridge;
};

// The unknown "extra" is skipped, and the missing "port" keeps its default of 0.
TEST_F(BridgeTest, DecodesRecordsIgnoringUnknownKeysAndLeavingMissingEmpty) {
  auto r = bridge.callText("Echo", R"([{"name":"lab","extra":[1,2]}])");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::dump(*r), R"({"name":"lab","port":0})");
}

TEST_F(BridgeTest, ResultsAndErrors) {
  // An operation's own error arrives unchanged, without the "Fail: " prefix that a decoding error
  // would get.
  EXPECT_EQ(bridge.callText("Fail", R"(["boom"])").error(), "boom");
  auto nothing = bridge.callText("Nothing", "[]");
  ASSERT_TRUE(nothing);
  // Success without a value is a JSON null inside a CallResult that holds a value, not an error.
  EXPECT_TRUE(nothing->is_null());
}

// The null has to be sent: with one argument the call would fail the count check, as Token has
// arity 2.
TEST_F(BridgeTest, NullTrailingArgumentIsAbsent) {
  EXPECT_EQ(*bridge.callText("Token", R"(["ciam", null])"), "ciam:absent");
  EXPECT_EQ(*bridge.callText("Token", R"(["ciam", "t"])"), "ciam:t");
}

TEST_F(BridgeTest, CallsThatDoNotFitAreRejectedWithoutRunning) {
  struct Case {
    const char* operation;
    const char* arguments;
    const char* error;
  };
  // The count is checked before decoding, so the surplus argument in the second row is refused
  // whatever its type. Positions in messages start at one, hence "argument 1.port" for index 0.
  // 1e3 equals 1000, yet it is refused for an integer field just as 1812.5 is.
  const Case cases[] = {
      {"Echo", "[]", "Echo takes 1 arguments, received 0"},
      {"Echo", R"([{}, 1])", "Echo takes 1 arguments, received 2"},
      {"Echo", R"(["text"])", "cannot unmarshal string"},
      {"Echo", R"([{"port":"1812"}])",
       "cannot unmarshal string into value for field \"argument 1.port\""},
      {"Echo", R"([{"port":1812.5}])",
       "cannot unmarshal number into value for field \"argument 1.port\""},
      {"Echo", R"([{"port":1e3}])", "cannot unmarshal number"},
      {"Token", "[1, null]", "cannot unmarshal number"},
      {"Echo", "{}", "arguments must be a JSON array"},
      {"Echo", "[", "invalid JSON"},
      {"Missing", "[]", "unknown operation \"Missing\""},
  };
  for (const auto& c : cases) {
    auto r = bridge.callText(c.operation, c.arguments);
    ASSERT_FALSE(r) << c.operation << " " << c.arguments;
    // The table holds fragments, matched anywhere in the text, because most messages start with
    // the operation's name.
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
  }
}

TEST_F(BridgeTest, DeeplyNestedArgumentsAreRefusedAndTheBridgeKeepsAnswering) {
  // Takes raw JSON, so no record decoding can reject the value first and the depth limit alone
  // decides.
  bridge.bind<json::Json>("Any", [](const json::Json& value) { return value; });
  const auto nested = [](size_t depth, std::string_view open, std::string_view leaf,
                         std::string_view close) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += open;
    text += leaf;
    for (size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  // A parser that recursed without a limit could exhaust the stack at this depth; the refusal must
  // come as an ordinary error.
  const std::string deepArrays = "[" + nested(100000, "[", "", "]") + "]";
  const std::string deepObjects = "[" + nested(100000, R"({"name":)", "1", "}") + "]";
  for (const char* operation : {"Any", "Echo"}) {
    for (const auto& arguments : {deepArrays, deepObjects}) {
      auto r = bridge.callText(operation, arguments);
      ASSERT_FALSE(r) << operation;
      EXPECT_EQ(r.error(),
                std::string(operation) + ": invalid JSON: nested deeper than 512 levels");
    }
  }
  std::promise<CallResult> async;
  // The text is refused while callAsync runs, so the promise is already filled when it returns.
  bridge.callAsync("Any", deepArrays, [&](CallResult r) { async.set_value(std::move(r)); });
  auto asyncResult = async.get_future().get();
  ASSERT_FALSE(asyncResult);
  EXPECT_EQ(asyncResult.error(), "Any: invalid JSON: nested deeper than 512 levels");

  // Still answering, and nesting a sane depth passes through whole.
  EXPECT_EQ(json::dump(*bridge.callText("Echo", R"([{"name":"lab"}])")),
            R"({"name":"lab","port":0})");
  // 500 levels plus the enclosing argument array make 501, still under the limit of 512.
  const std::string value = nested(500, "[", "", "]");
  auto passed = bridge.callText("Any", "[" + value + "]");
  ASSERT_TRUE(passed) << passed.error();
  EXPECT_EQ(json::dump(*passed), value);
}

TEST(BindMethod, CallsTheBoundObjectWithDecodedArguments) {
  // Declared before the bridge so that it is destroyed after it: the bound operations refer to
  // this object.
  Counter counter;
  Bridge bridge;
  bindMethod(bridge, "Add", counter, &Counter::Add);
  // Notes is a const method, so this goes through the const overload of bindMethod.
  bindMethod(bridge, "Notes", std::as_const(counter), &Counter::Notes);

  // The total goes from 0 to 2 and then to 5. Only the first call carries a note, so Notes answers
  // "a".
  ASSERT_EQ(bridge.callText("Add", R"([2, "a"])").value(), json::Ordered(2));
  ASSERT_EQ(bridge.callText("Add", R"([3, null])").value(), json::Ordered(5));
  EXPECT_EQ(bridge.callText("Notes", "[]").value(), json::Ordered("a"));
  // A fraction does not fit the int64_t parameter, so Add is not run.
  EXPECT_FALSE(bridge.callText("Add", R"([2.5, null])"));
}

// No operation is called here: shapes are recorded at binding and reported in that order. A Status
// gives "null", while a Result and a plain return value both give the shape of the value itself.
TEST(Describe, ReportsEachOperationsParameterAndResultShapes) {
  Bridge bridge;
  bridge.bind<Login, std::optional<std::string>, json::Json>(
      "Log", [](const Login&, const std::optional<std::string>&, const json::Json&) -> Status {
        return {};
      });
  bridge.bind<>("Names", [] { return std::vector<std::string>{}; });
  Counter counter;
  bindMethod(bridge, "Add", counter, &Counter::Add);

  EXPECT_EQ(describe(bridge), json::Ordered::parse(R"({"operations": [
    {"name": "Log",
     "params": [{"record": {"user": "string", "password": "string",
                            "flags": {"map": {"list": "boolean"}}},
                 "secrets": ["password"]},
                {"optional": "string"}, "any"],
     "result": "null"},
    {"name": "Names", "params": [], "result": {"list": "string"}},
    {"name": "Add", "params": ["integer", {"optional": "string"}], "result": "integer"}
  ]})"));
}

TEST(BridgeConcurrency, ASlowCallDoesNotHoldUpAFastOne) {
  Bridge bridge;
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  bridge.bind<>("Slow", [&] {
    std::unique_lock lock(mu);
    // The predicate is tested before sleeping, so a release that comes before the worker gets here
    // is not lost.
    cv.wait(lock, [&] { return release; });
    return std::string("slow");
  });
  bridge.bind<>("Fast", [] { return std::string("fast"); });

  std::promise<CallResult> slow, fast;
  bridge.callAsync("Slow", "[]", [&](CallResult r) { slow.set_value(std::move(r)); });
  // With a single worker this call would queue behind the blocked one, and the wait for its
  // outcome below would never end, as the release comes only afterwards.
  bridge.callAsync("Fast", "[]", [&](CallResult r) { fast.set_value(std::move(r)); });

  // The fast call completes while the slow one is still blocked.
  EXPECT_EQ(*fast.get_future().get(), "fast");
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  EXPECT_EQ(*slow.get_future().get(), "slow");
}

TEST(BridgeConcurrency, ManyOverlappingCallsAllComplete) {
  Bridge bridge;
  bridge.bind<int64_t>("Double", [](int64_t n) { return n * 2; });
  constexpr int kCalls = 200;
  // Sized once and never grown, so the references held by the callbacks stay valid. Each callback
  // fills its own element, which needs no lock.
  std::vector<std::promise<CallResult>> results(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    // The index is captured by value because the loop goes on changing it before a callback runs.
    bridge.callAsync("Double", "[" + std::to_string(i) + "]",
                     [&results, i](CallResult r) { results[i].set_value(std::move(r)); });
  }
  for (int i = 0; i < kCalls; ++i) {
    auto result = results[i].get_future().get();
    ASSERT_TRUE(result.has_value()) << result.error();
    // Calls may finish in any order, but each result belongs to its index: call 7 must give 14.
    EXPECT_EQ(*result, 2 * i);
  }
}

// A caller waiting a moment answers an outcome that came in time itself; a
// later one goes to `late` on the worker, exactly once either way.
TEST(BridgeAwaiting, OutcomeInTimeToTheCallerLaterToLate) {
  Bridge bridge;
  std::promise<void> release;
  // The operation is stored in a std::function, which needs a copyable callable; a plain future
  // could only be moved.
  std::shared_future<void> released = release.get_future().share();
  bridge.bind<>("Fast", [] { return std::string("fast"); });
  bridge.bind<>("Slow", [released] {
    released.wait();
    return std::string("slow");
  });

  // Atomic because a late callback would run on a worker thread.
  std::atomic<int> lateCalls = 0;
  // Generous: the fast call's outcome always comes in time.
  auto fast = bridge.callAwaiting("Fast", json::Json::array(), std::chrono::seconds(10),
                                  [&](CallResult) { ++lateCalls; });
  ASSERT_TRUE(fast);
  EXPECT_EQ(**fast, "fast");

  std::promise<CallResult> late;
  // The operation cannot finish before the release below, so this wait runs out however the
  // threads are scheduled.
  auto slow = bridge.callAwaiting("Slow", json::Json::array(), std::chrono::microseconds(200),
                                  [&](CallResult r) { late.set_value(std::move(r)); });
  EXPECT_FALSE(slow);
  release.set_value();
  auto outcome = late.get_future();
  // A bounded wait makes a lost outcome fail the test and not hang it.
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(*outcome.get(), "slow");
  // Only the fast call's callback counts here, so this shows that an outcome returned to the
  // caller was not delivered a second time.
  EXPECT_EQ(lateCalls, 0);
}

TEST(BridgeAwaiting, CallAndWaitAnswersSlowCallsAndRefusals) {
  Bridge bridge;
  bridge.bind<int64_t>("Slow", [](int64_t n) {
    // 20 ms is far beyond the 300 microseconds of kAnswerAtOnceWithin, so the answer comes through
    // the promise in callAndWait.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the moment waited awake
    return n + 1;
  });
  const auto answered = bridge.callAndWait("Slow", "[41]");
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(*answered, 42);
  // rfind from position 0 matches only at the start, so this checks the name prefix and leaves the
  // parser's wording open.
  EXPECT_EQ(bridge.callAndWait("Slow", "[").error().rfind("Slow: ", 0), 0u);
  // An unknown name does not run inline, so this refusal is made on a worker and handed back like
  // a result.
  EXPECT_EQ(bridge.callAndWait("Missing", "[]").error(), "unknown operation \"Missing\"");
}

// Where each kind of call runs: inline operations on the caller's thread,
// answered before callAsync returns (text or parsed arguments alike); the
// rest on a worker, even while an inline call is being answered.
TEST(BridgeLanes, InlineOperationsAnswerOnTheCallingThreadOthersOnAWorker) {
  Bridge bridge;
  bridge.bind<int64_t>(
      "Quick", [](int64_t n) { return n + 1; }, Runs::Inline);
  bridge.bind<>("Blocking", [] { return std::string("done"); });
  EXPECT_TRUE(bridge.runsInline("Quick"));
  EXPECT_FALSE(bridge.runsInline("Blocking"));
  EXPECT_FALSE(bridge.runsInline("Missing"));

  struct Case {
    std::string operation;
    bool viaText;
    bool inlineExpected;
    json::Json result;
  };
  const Case cases[] = {
      {"Quick", true, true, 42},
      {"Quick", false, true, 42},
      {"Blocking", true, false, "done"},
      {"Blocking", false, false, "done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation + (c.viaText ? " as text" : " parsed"));
    const auto caller = std::this_thread::get_id();
    std::promise<std::pair<std::thread::id, CallResult>> outcome;
    // Captures by reference because std::function needs a copyable callable and a promise is not.
    // The outcome is fetched before the iteration ends, while the promise still exists.
    auto done = [&outcome](CallResult r) {
      outcome.set_value({std::this_thread::get_id(), std::move(r)});
    };
    const json::Json arguments =
        c.operation == "Quick" ? json::Json::array({41}) : json::Json::array();
    if (c.viaText) {
      // The same arguments go out as text, "[41]" for Quick, so both entry points must agree.
      bridge.callAsync(c.operation, arguments.dump(), done);
    } else {
      bridge.callParsedAsync(c.operation, arguments, done);
    }
    auto future = outcome.get_future();
    if (c.inlineExpected) {
      // Waiting zero seconds only asks whether the outcome is there already, as it must be for an
      // inline call.
      ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    }
    auto [thread, result] = future.get();
    // Checks both directions: Quick has to answer on this thread, and Blocking on a different one.
    EXPECT_EQ(thread == caller, c.inlineExpected);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, c.result);
  }

  // An inline operation still checks its arguments.
  std::optional<CallResult> refused;
  // No promise is needed: the inline call fills `refused` before callParsedAsync returns.
  bridge.callParsedAsync("Quick", json::Json::array(),
                         [&](CallResult r) { refused = std::move(r); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error(), "Quick takes 1 arguments, received 0");
}

TEST(PageScript, DefinesOneFunctionPerOperationWithItsArity) {
  Bridge bridge;
  bridge.bind<std::string, std::string>(
      "DeleteConfig", [](const std::string&, const std::string&) { return Status{}; });
  std::string script = pageScript(bridge, "(n, a) => Promise.resolve([n, a])");
  EXPECT_NE(script.find(R"(App["DeleteConfig"] = (a0, a1) => send("DeleteConfig", [a0, a1]);)"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("Object.freeze({App})"), std::string::npos) << script;
  std::string withShell = pageScript(bridge, "(n, a) => null", "savesDownloads: true");
  EXPECT_NE(withShell.find("Object.freeze({App, savesDownloads: true})"), std::string::npos)
      << withShell;
}

}  // namespace
}  // namespace talvane::bridge
