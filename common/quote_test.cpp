/*
 * Checks quote and escapeControls against tables of inputs and exact expected outputs. The first
 * table covers quoting alone; the second runs each input through both functions, so a change to
 * their shared escaper that suits one form but alters the other shows up.
 */
#include "common/quote.hpp"

#include <gtest/gtest.h>

namespace talvane {
namespace {

TEST(Quote, EscapesLikeTheLogFormats) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"Access-Accept", R"("Access-Accept")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"tab\tnl\ncr\r", R"("tab\tnl\ncr\r")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x7f", R"("\x7f")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"bad\xff", R"("bad\xff")"},
      {"\xc2\x80", R"("\u0080")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.out) << c.in;
}

// The two forms share one escaper: where they differ is what each must keep.
TEST(EscapeControls, WritesControlsLikeQuoteButKeepsQuotesNamesAndBytes) {
  struct Case {
    std::string in, quoted, logged;
  };
  // U+009F and U+00A0 straddle the C1 limit (cp < 0xA0), so only the first is escaped. A truncated
  // 0xE2 0x82 has sequence length 0 and is handled octet by octet: \xe2\x82 when quoted, raw
  // otherwise.
  const Case cases[] = {
      {"bell\a\b\f\v", R"("bell\a\b\f\v")", R"(bell\x07\x08\x0c\x0b)"},
      {"say \"hi\" \\", R"("say \"hi\" \\")", "say \"hi\" \\"},
      {"\xe2\x82\xac \xe2\x9c\x93", "\"\xe2\x82\xac \xe2\x9c\x93\"", "\xe2\x82\xac \xe2\x9c\x93"},
      {"\xc2\x9f\xc2\xa0", "\"\\u009f\xc2\xa0\"", "\\u009f\xc2\xa0"},
      {"cut\xc2", R"("cut\xc2")", "cut\xc2"},
      {"\x80\xe2\x82", R"("\x80\xe2\x82")", "\x80\xe2\x82"},
      {"\x1b\x7f\n", R"("\x1b\x7f\n")", R"(\x1b\x7f\n)"},
      // Separators that end a line in a viewer, and every bidirectional control.
      {"a\u2028b\u2029c\u0085", R"("a\u2028b\u2029c\u0085")", R"(a\u2028b\u2029c\u0085)"},
      {"\u202A\u202B\u202C\u202D\u202E", R"("\u202a\u202b\u202c\u202d\u202e")",
       R"(\u202a\u202b\u202c\u202d\u202e)"},
      {"\u2066\u2067\u2068\u2069", R"("\u2066\u2067\u2068\u2069")", R"(\u2066\u2067\u2068\u2069)"},
      {"\u200E\u200F\u061C", R"("\u200e\u200f\u061c")", R"(\u200e\u200f\u061c)"},
      // Their neighbours, and the lead octets they share, stay as they are.
      {"\u2027\u202F\u2065\u206A\u200D\u2010\u061B\u061D",
       "\"\u2027\u202F\u2065\u206A\u200D\u2010\u061B\u061D\"",
       "\u2027\u202F\u2065\u206A\u200D\u2010\u061B\u061D"},
      {"\xe2\x80", R"("\xe2\x80")", "\xe2\x80"},
      {"\xd8", R"("\xd8")", "\xd8"},
  };
  // EXPECT_EQ does not stop the loop, so one run reports every row that differs.
  for (const auto& c : cases) {
    EXPECT_EQ(quote(c.in), c.quoted) << c.in;
    EXPECT_EQ(escapeControls(c.in), c.logged) << c.in;
  }
}

}  // namespace
}  // namespace talvane
