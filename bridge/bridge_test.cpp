#include "bridge/bridge.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace talvane::bridge {
namespace {

struct Form {
  std::string Name;
  int64_t Port = 0;
};
template <class F>
void describe(Form& r, F& f) {
  f("name", r.Name);
  f("port", r.Port);
}

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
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

TEST_F(BridgeTest, DecodesRecordsIgnoringUnknownKeysAndLeavingMissingEmpty) {
  auto r = bridge.callText("Echo", R"([{"name":"lab","extra":[1,2]}])");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::dump(*r), R"({"name":"lab","port":0})");
}

TEST_F(BridgeTest, ResultsAndErrors) {
  EXPECT_EQ(bridge.callText("Fail", R"(["boom"])").error(), "boom");
  auto nothing = bridge.callText("Nothing", "[]");
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->is_null());
}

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
  const Case cases[] = {
      {"Echo", "[]", "Echo takes 1 arguments, received 0"},
      {"Echo", R"([{}, 1])", "Echo takes 1 arguments, received 2"},
      {"Echo", R"(["text"])", "cannot unmarshal string"},
      {"Echo", R"([{"port":"1812"}])",
       "cannot unmarshal string into value for field \"argument 1.port\""},
      {"Token", "[1, null]", "cannot unmarshal number"},
      {"Echo", "{}", "arguments must be a JSON array"},
      {"Echo", "[", "invalid JSON"},
      {"Missing", "[]", "unknown operation \"Missing\""},
  };
  for (const auto& c : cases) {
    auto r = bridge.callText(c.operation, c.arguments);
    ASSERT_FALSE(r) << c.operation << " " << c.arguments;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
  }
}

TEST(BridgeConcurrency, ASlowCallDoesNotHoldUpAFastOne) {
  Bridge bridge;
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  bridge.bind<>("Slow", [&] {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return release; });
    return std::string("slow");
  });
  bridge.bind<>("Fast", [] { return std::string("fast"); });

  std::promise<CallResult> slow, fast;
  bridge.callAsync("Slow", "[]", [&](CallResult r) { slow.set_value(std::move(r)); });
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
  std::vector<std::promise<CallResult>> results(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    bridge.callAsync("Double", "[" + std::to_string(i) + "]",
                     [&results, i](CallResult r) { results[i].set_value(std::move(r)); });
  }
  for (int i = 0; i < kCalls; ++i) {
    auto result = results[i].get_future().get();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, 2 * i);
  }
}

TEST(PageScript, DefinesOneFunctionPerOperationWithItsArity) {
  Bridge bridge;
  bridge.bind<std::string, std::string>(
      "DeleteConfig", [](const std::string&, const std::string&) { return Status{}; });
  std::string script = pageScript(bridge, "(n, a) => Promise.resolve([n, a])");
  EXPECT_NE(script.find(R"(App["DeleteConfig"] = (a0, a1) => send("DeleteConfig", [a0, a1]);)"),
            std::string::npos)
      << script;
}

}  // namespace
}  // namespace talvane::bridge
