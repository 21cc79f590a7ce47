#include "tools/testbridge/server.hpp"

#include <gtest/gtest.h>

#include <string>

namespace talvane::testbridge {
namespace {

constexpr std::string_view kTag = R"(<script src="/__talvane/bridge.js"></script>)";

TEST(InjectBridgeScript, RunsBeforeThePagesOwnScripts) {
  struct Case {
    std::string html;
    std::string expected;
  };
  const std::string tag(kTag);
  const Case cases[] = {
      {R"(<html><head><title>T</title><script type="module" src="/a.js"></script></head></html>)",
       "<html><head><title>T</title>" + tag +
           R"(<script type="module" src="/a.js"></script></head></html>)"},
      // Tag names are case-insensitive; the first script wins.
      {"<head><SCRIPT src=/x.js></SCRIPT><script src=/y.js></script></head>",
       "<head>" + tag + "<SCRIPT src=/x.js></SCRIPT><script src=/y.js></script></head>"},
      {"<html><head><link rel=stylesheet href=/s.css></head><body></body></html>",
       "<html><head><link rel=stylesheet href=/s.css>" + tag + "</head><body></body></html>"},
      {"<p>fragment</p>", tag + "<p>fragment</p>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(injectBridgeScript(c.html), c.expected) << c.html;
  }
}

}  // namespace
}  // namespace talvane::testbridge
