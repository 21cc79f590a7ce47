/*
 * Checks the JSON layer through small records that take part by means of a `describe` template in
 * their own namespace. Writing runs from `toJson` to an ordered value and then through `dump`,
 * whose exact text is compared; reading runs from text through `parse` or `parseAs`, where either
 * the filled record or the error text is checked. The tests share no state, so they can run in any
 * order. Table-driven tests stream the input or a label into their assertions, so a failure names
 * its case.
 */
#include "common/json.hpp"

#include <gtest/gtest.h>

namespace talvane::json {
namespace {

// Neither member is marked `Omit::IfEmpty`, so an empty name and a zero port are still written.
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
// The call order here is the order of the keys in the output. As a template it serves the encoder,
// the decoder and the shape collector alike.
template <class F>
void describe(Outer& r, F& f) {
  f("items", r.Items);
  f("theme", r.Theme, Omit::IfEmpty);
  f("flag", r.Flag, Omit::IfEmpty);
}

TEST(Json, WritesFieldOrderSortedMapsAndEscapes) {
  Outer o;
  // Inserted in descending order, so the expected text shows that the map does the sorting. Theme
  // and Flag are still empty here and must leave no key behind.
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

// The encoder appends a map's entries as the map holds them: in ascending
// byte order, each key once, and each still found by its key.
TEST(Json, MapsKeepByteOrderAndEveryKey) {
  // Byte order puts "10" before "9" and "B" before "a". The key with a NUL needs its explicit
  // length, or it would end after "a" and collide with the key "a".
  std::map<std::string, int64_t> map = {
      {"\xc3\xa9", 1}, {"a", 2}, {"B", 3}, {"", 4}, {std::string("a\0b", 3), 5},
      {"10", 6},       {"9", 7}};
  const Ordered out = toJson(map);
  EXPECT_EQ(dump(out), "{\"\":4,\"10\":6,\"9\":7,\"B\":3,\"a\":2,\"a\\u0000b\":5,\"\xc3\xa9\":1}");
  ASSERT_EQ(out.size(), map.size());
  for (const auto& [key, value] : map) EXPECT_EQ(out.at(key), value) << key;
}

// Texts that hold numbers, escapes or quotes must come through untouched
// while every number outside them gets the caller's form.
TEST(Json, DumpWritesFloatsInTheCallersFormAndEscapesScriptBreakers) {
  // The "F" prefix shows which numbers went through the callback: 1.5 becomes F15 and 3e2 becomes
  // F3000, while the integer 2 keeps its own text. The unary plus turns the lambda into the plain
  // function pointer that `FloatFormat` is.
  FloatFormat format = +[](double v) { return "F" + std::to_string(static_cast<int>(v * 10)); };
  struct Case {
    std::string in;  // parsed, then written
    int indent;
    std::string out;
  };
  const Case cases[] = {
      {R"({"b":1.5,"a":[2,-0.5,3e2,"4.5"]})", -1, R"({"a":[2,F-5,F3000,"4.5"],"b":F15})"},
      {R"({"t":"say \"1.5\", -2","n":-7})", -1, R"({"n":-7,"t":"say \"1.5\", -2"})"},
      {R"([1.5,{"k":[]}])", 1, "[\n F15,\n {\n  \"k\": []\n }\n]"},
      {"[\"\u2028\u2029\ufffd<&>\"]", -1, R"(["\u2028\u2029\ufffd\u003c\u0026\u003e"])"},
  };
  for (const auto& c : cases) {
    auto value = parse(c.in);
    ASSERT_TRUE(value) << c.in;
    EXPECT_EQ(dump(*value, c.indent, format), c.out) << c.in;
  }
  // Invalid UTF-8 and the separators, also in the field-order form.
  Ordered text = std::string(
      "a\xff\xe2\x80\xa8"
      "b");
  // The input literal is split before "b" because a hex escape would otherwise take that letter as
  // a further digit.
  EXPECT_EQ(dump(text), R"("a\ufffd\u2028b")");
  // Infinity is written as null and must not take a slot in the list of collected numbers; if it
  // did, the 2 after it would be paired with infinity's entry.
  Ordered infinite = Ordered::array({1.0 / 0.0, 2});
  EXPECT_EQ(dump(Json(infinite), -1, format), "[null,2]");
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
  // The first case builds its path across a record, a map key and a nested record. A fraction is
  // refused for an integer member, not truncated, and "{" fails in the parser before any decoding
  // starts.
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

struct Timing {
  double Ms = 0;
};
template <class F>
void describe(Timing& r, F& f) {
  f("ms", r.Ms);
}

TEST(Json, FractionalNumbers) {
  EXPECT_EQ(dump(shapeOf<Timing>()), R"({"record":{"ms":"number"}})");
  EXPECT_EQ(dump(toJson(Timing{1.25})), R"({"ms":1.25})");
  // An integer literal such as 2 is accepted for a double member; only the quoted number below is
  // refused.
  for (const auto& [text, ms] : {std::pair{R"({"ms":2})", 2.0}, std::pair{R"({"ms":0.5})", 0.5}}) {
    auto read = parseAs<Timing>(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->Ms, ms) << text;
  }
  auto wrong = parseAs<Timing>(R"({"ms":"1"})");
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().text().find("of type number"), std::string::npos) << wrong.error().text();
}

std::string nestedArrays(size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// The innermost value is a scalar, so the nesting is exactly `depth` levels.
std::string nestedObjects(size_t depth) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += R"({"a":)";
  text += "1";
  return text + std::string(depth, '}');
}

TEST(Json, RefusesTextsNestedDeeperThanTheLimitBeforeBuildingAValue) {
  struct Case {
    std::string what;
    std::string text;
    bool parses;
  };
  const std::string bracketsInString = "\"" + std::string(1000, '[') + "\"";
  // The limit is inclusive: 512 levels parse and 513 do not. Some refused texts are also
  // malformed, such as the unclosed arrays, yet they must report the depth, which shows that the
  // scan runs before the parser.
  const Case cases[] = {
      {"500 arrays", nestedArrays(500), true},
      {"512 arrays", nestedArrays(kMaxDepth), true},
      {"512 objects", nestedObjects(kMaxDepth), true},
      {"513 arrays", nestedArrays(kMaxDepth + 1), false},
      {"513 objects", nestedObjects(kMaxDepth + 1), false},
      {"100000 arrays", nestedArrays(100000), false},
      {"100000 objects", nestedObjects(100000), false},
      {"100000 unclosed arrays", std::string(100000, '['), false},
      // Brackets inside strings are text, escaped quotes do not end a string...
      {"brackets in a string", "[" + bracketsInString + "]", true},
      {"brackets after an escaped quote", R"(["\")" + std::string(1000, '{') + R"("])", true},
      // ...but an escaped backslash does.
      {"brackets after an escaped backslash", R"(["\\"],)" + nestedArrays(kMaxDepth + 1), false},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.text);
    EXPECT_EQ(parsed.has_value(), c.parses) << c.what;
    // The expectation above does not stop the test, so `!parsed` is checked again before the error
    // is read.
    if (!c.parses && !parsed) {
      EXPECT_EQ(parsed.error().text(), "invalid JSON: nested deeper than 512 levels") << c.what;
    }
  }
  // `parseAs` must hand on the depth error unchanged, before the record is decoded.
  auto deep = parseAs<Outer>(R"({"items":)" + nestedObjects(100000) + "}");
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().text(), "invalid JSON: nested deeper than 512 levels");
}

}  // namespace
}  // namespace talvane::json
