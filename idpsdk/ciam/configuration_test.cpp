#include "idpsdk/ciam/configuration.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace talvane::ciam {
namespace {

TEST(ServerConfigurations, IndexOutOfRange) {
  const ServerConfigurations none;
  const ServerConfigurations two = {{"https://a", "", {}}, {"https://b", "", {}}};
  struct Case {
    const ServerConfigurations& servers;
    int index;
    std::string error;
  };
  const Case cases[] = {
      {none, 0, "index 0 out of range -1"},
      {two, 2, "index 2 out of range 1"},  // one past the end
      {two, 3, "index 3 out of range 1"},
      {two, -1, "index -1 out of range 1"},
  };
  for (const auto& c : cases) {
    // In a child first: a list read past its end would end this test
    // binary, and the failure would not say which index did it.
    ASSERT_EXIT(std::exit(c.servers.URL(c.index) ? 1 : 0), ::testing::ExitedWithCode(0), "")
        << "index " << c.index << " must fail with \"" << c.error << "\"";
    auto url = c.servers.URL(c.index);
    ASSERT_FALSE(url) << c.error << " gave " << *url;
    EXPECT_EQ(url.error().text(), c.error);
  }
  EXPECT_EQ(*two.URL(1), "https://b");
}

TEST(ServerConfigurations, VariablesReplacePlaceholders) {
  // region occurs twice in the address to show that both places are replaced. It allows only eu
  // and us, while tenant has no list and so accepts acme.
  ServerConfigurations servers = {{
      .URL = "https://{region}.example/{region}/{tenant}",
      .Description = "",
      .Variables = {{"region", {"", "eu", {"eu", "us"}}}, {"tenant", {"", "default", {}}}},
  }};
  struct Case {
    // nullopt is passed as a null pointer, which is a different path from an empty map; both must
    // give the defaults.
    std::optional<std::map<std::string, std::string>> variables;
    const char* want;  // address or error text
    bool ok;
  };
  const Case cases[] = {
      {std::nullopt, "https://eu.example/eu/default", true},
      {std::map<std::string, std::string>{}, "https://eu.example/eu/default", true},
      {std::map<std::string, std::string>{{"region", "us"}, {"tenant", "acme"}},
       "https://us.example/us/acme", true},
      {std::map<std::string, std::string>{{"region", "ap"}},
       "the variable region in the server URL has invalid value ap. Must be [eu us]", false},
      {std::map<std::string, std::string>{{"unused", "x"}}, "https://eu.example/eu/default", true},
  };
  for (const auto& c : cases) {
    auto url = servers.URL(0, c.variables ? &*c.variables : nullptr);
    // Must stop the test on a mismatch, because the next line reads the address or the error
    // according to c.ok.
    ASSERT_EQ(url.has_value(), c.ok) << c.want;
    EXPECT_EQ(c.ok ? *url : url.error().text(), c.want);
  }
}

TEST(ServerURLWithContext, ChoosesServerAndVariablesFromTheContext) {
  auto cfg = NewConfiguration();
  // Both servers share this variable, so in the result the host tells which index was used and the
  // last path segment tells which value won.
  const std::map<std::string, ServerVariable> v = {{"v", {"", "d", {}}}};
  cfg->Servers = {{"https://zero/{v}", "", v}, {"https://one/{v}", "", v}};
  cfg->OperationServers["Svc.Own"] = {{"https://own", "", {}}};
  const std::string op = "Svc.Op";
  using PerOperation = std::map<std::string, std::map<std::string, std::string>>;

  struct Case {
    const char* what;
    // nullopt stands for a null context pointer, as opposed to a context that carries no values.
    std::optional<Context> ctx;
    std::string endpoint;
    const char* want;
  };
  // The two operation index rows use opposite numbers so that the source is visible: general 0
  // with Svc.Op at 1 gives server one by the operation's entry, while general 1 with only x at 0
  // also gives server one, this time by fallback.
  const Case cases[] = {
      {"no context", std::nullopt, op, "https://zero/d"},
      {"no values", Background(), op, "https://zero/d"},
      {"operation servers first", Background(), "Svc.Own", "https://own"},
      {"server index", Background().WithValue(ContextServerIndex, 1), op, "https://one/d"},
      {"operation index wins",
       Background()
           .WithValue(ContextServerIndex, 0)
           .WithValue(ContextOperationServerIndices, std::map<std::string, int>{{op, 1}}),
       op, "https://one/d"},
      {"operation index of another operation falls back",
       Background()
           .WithValue(ContextServerIndex, 1)
           .WithValue(ContextOperationServerIndices, std::map<std::string, int>{{"x", 0}}),
       op, "https://one/d"},
      {"variables",
       Background().WithValue(ContextServerVariables,
                              std::map<std::string, std::string>{{"v", "g"}}),
       op, "https://zero/g"},
      {"operation variables win",
       Background()
           .WithValue(ContextServerVariables, std::map<std::string, std::string>{{"v", "g"}})
           .WithValue(ContextOperationServerVariables, PerOperation{{op, {{"v", "o"}}}}),
       op, "https://zero/o"},
      {"bad index", Background().WithValue(ContextServerIndex, 5), op, "index 5 out of range 1"},
      {"index of the wrong kind", Background().WithValue(ContextServerIndex, std::string("1")), op,
       "Invalid type string should be int"},
      {"indices of the wrong kind", Background().WithValue(ContextOperationServerIndices, 1), op,
       "Invalid type int should be map[string]int"},
      {"variables of the wrong kind",
       Background().WithValue(ContextServerVariables, std::map<std::string, int>{}), op,
       "ctx value of ContextServerVariables has invalid type map[string]int should be "
       "map[string]string"},
      {"operation variables of the wrong kind",
       Background().WithValue(ContextOperationServerVariables,
                              std::map<std::string, std::string>{}),
       op,
       "ctx value of ContextOperationServerVariables has invalid type map[string]string should "
       "be map[string]map[string]string"},
  };
  for (const auto& c : cases) {
    auto url = cfg->ServerURLWithContext(c.ctx ? &*c.ctx : nullptr, c.endpoint);
    // An unexpected failure shows its error text in the mismatch, and c.what names the row.
    EXPECT_EQ(url ? *url : url.error().text(), c.want) << c.what;
  }
}

TEST(Configuration, DefaultsAndDefaultHeaders) {
  auto cfg = NewConfiguration();
  EXPECT_TRUE(cfg->DefaultHeader.empty());
  EXPECT_FALSE(cfg->UserAgent.empty());
  EXPECT_FALSE(cfg->Debug);
  EXPECT_TRUE(cfg->OperationServers.empty());
  // Null is the expected state of a new configuration; the shared default client is not stored in
  // it.
  EXPECT_EQ(cfg->HTTPClient, nullptr);
  ASSERT_EQ(cfg->Servers.size(), 1u);
  EXPECT_EQ(cfg->Servers[0].URL, "https://localhost:8443/default/default");
  EXPECT_EQ(cfg->Servers[0].Description, "No description provided");

  cfg->AddDefaultHeader("X-A", "1");
  // The same key again must replace the first value, leaving a single entry.
  cfg->AddDefaultHeader("X-A", "2");
  EXPECT_EQ(cfg->DefaultHeader, (std::map<std::string, std::string>{{"X-A", "2"}}));
  // The prefix is added only by String(); lookups compare the bare name.
  EXPECT_EQ(ContextServerIndex.String(), "auth serverIndex");
}

}  // namespace
}  // namespace talvane::ciam
