#include "common/json.hpp"

#include <gtest/gtest.h>

namespace talvane::json {
namespace {

struct Inner {
  std::string Name;
  int64_t Port = 0;
};
template <class F>
void describe(Inner& r, F& f) {
  f("name", r.Name);
  f("port", r.Port);
}

struct Outer {
  std::map<std::string, Inner> Items;
  std::string Theme;
  bool Flag = false;
};
template <class F>
void describe(Outer& r, F& f) {
  f("items", r.Items);
  f("theme", r.Theme, Omit::IfEmpty);
  f("flag", r.Flag, Omit::IfEmpty);
}

TEST(Json, WritesFieldOrderSortedMapsAndEscapes) {
  Outer o;
  o.Items["b<"] = {"x&y>", 1};
  o.Items["a"] = {"", 0};
  EXPECT_EQ(dump(toJson(o), 2),
            "{\n  \"items\": {\n    \"a\": {\n      \"name\": \"\",\n      \"port\": 0\n    },\n"
            "    \"b\\u003c\": {\n      \"name\": \"x\\u0026y\\u003e\",\n      \"port\": 1\n    "
            "}\n  }\n}");
  o.Theme = "dark";
  EXPECT_EQ(
      dump(toJson(o)),
      R"({"items":{"a":{"name":"","port":0},"b\u003c":{"name":"x\u0026y\u003e","port":1}},"theme":"dark"})");
}

TEST(Json, ReadingIgnoresUnknownKeepsMissingAndRejectsWrongKinds) {
  auto ok = parseAs<Outer>(R"({"items":{"a":{"name":"n","extra":1}},"unknown":true,"theme":null})");
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(ok->Items.at("a").Name, "n");
  EXPECT_EQ(ok->Items.at("a").Port, 0);
  EXPECT_EQ(ok->Theme, "");

  struct Case {
    const char* text;
    const char* message;
  };
  const Case bad[] = {
      {R"({"items":{"a":{"port":"1812"}}})",
       "cannot unmarshal string into value for field \"items.a.port\" of type int64"},
      {R"({"flag":1})", "cannot unmarshal number into value for field \"flag\" of type bool"},
      {R"({"items":[]})", "of type object"},
      {R"([1])", "cannot unmarshal array"},
      {R"({"items":{"a":{"port":1.5}}})", "of type int64"},
      {"{", "invalid JSON"},
  };
  for (const auto& c : bad) {
    auto r = parseAs<Outer>(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().text().find(c.message), std::string::npos) << r.error().text();
  }
}

}  // namespace
}  // namespace talvane::json
