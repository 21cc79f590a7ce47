/*
 * Checks resolve, mimeTypeFor and the embedded-file functions. The table-driven cases pass
 * fromTree as the lookup, so routing is tested against the small in-memory kTree and does not
 * depend on what the build embedded. The EmbeddedTest cases call the one-argument resolve,
 * embeddedFile and applicationIcon, and so need the real resource to be linked in. A routing case
 * is one more Case row, and any file it expects to be served must also be an entry of kTree.
 */
#include "assets/assets.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace talvane::assets {
namespace {

// std::less<> lets find take a string_view directly, without building a std::string for each
// lookup.
const std::map<std::string, std::string, std::less<>> kTree{
    {"index.html", "<!doctype html><title>Talvane</title>"},
    {"assets/index-abc.js", "export {};"},
    {"assets/index-abc.css", "body{}"},
    {"assets/inter-latin.woff2", "wOF2"},
    {"assets/a b.js", "spaced"},
    {"manifest.json", "{}"},
    {"VQicon.ico", "ico"},
    {"robots.txt", "User-agent: *"},
    {"logo.svg", "<svg/>"},
};

// The returned view points into the map's own string. That holds because kTree is const and lives
// as long as the program, which matches the static storage promised for Asset::body.
std::optional<std::string_view> fromTree(std::string_view path) {
  auto found = kTree.find(path);
  if (found == kTree.end()) return std::nullopt;
  return std::string_view(found->second);
}

struct Case {
  std::string_view request;
  int status;
  std::string_view file;  // the tree file served; empty for an error
  // Left empty, the type is not compared with this field; error rows do so because their type is
  // checked separately.
  std::string_view mimeType;
};

class ResolveTest : public testing::TestWithParam<Case> {};

TEST_P(ResolveTest, AnswersFromTheTree) {
  const auto& c = GetParam();
  auto asset = resolve(c.request, fromTree);
  EXPECT_EQ(asset.status, c.status);
  if (c.status == 200) {
    // at() throws for a name that is not in kTree, so a misspelt file in a row fails its test
    // instead of passing unnoticed.
    EXPECT_EQ(asset.body, kTree.at(std::string(c.file)));
  } else {
    EXPECT_EQ(asset.mimeType, "text/plain");
    EXPECT_FALSE(asset.body.empty());
  }
  if (!c.mimeType.empty()) {
    EXPECT_EQ(asset.mimeType, c.mimeType);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ResolveTest,
    testing::Values(
        Case{"/", 200, "index.html", "text/html"}, Case{"", 200, "index.html", "text/html"},
        Case{"talvane://app/", 200, "index.html", "text/html"},
        Case{"talvane://app", 200, "index.html", "text/html"},
        Case{"talvane://app?x=1", 200, "index.html", "text/html"},
        Case{"/index.html", 200, "index.html", "text/html"},
        Case{"//index.html", 200, "index.html", "text/html"},
        Case{"/assets/index-abc.js?v=2", 200, "assets/index-abc.js", "text/javascript"},
        Case{"talvane://app/assets/index-abc.js#x", 200, "assets/index-abc.js", "text/javascript"},
        Case{"/assets/index-abc.css", 200, "assets/index-abc.css", "text/css"},
        Case{"/assets/inter-latin.woff2", 200, "assets/inter-latin.woff2", "font/woff2"},
        Case{"/assets/a%20b.js", 200, "assets/a b.js", "text/javascript"},
        Case{"/manifest.json", 200, "manifest.json", "application/manifest+json"},
        Case{"/VQicon.ico", 200, "VQicon.ico", "image/x-icon"},
        Case{"/robots.txt", 200, "robots.txt", "text/plain"},
        Case{"/logo.svg", 200, "logo.svg", "image/svg+xml"}));

// Client-side routes reload into the page; files that are not there stay missing.
INSTANTIATE_TEST_SUITE_P(
    HistoryRouting, ResolveTest,
    testing::Values(Case{"/radius", 200, "index.html", "text/html"},
                    Case{"talvane://app/radius?tab=2#result", 200, "index.html", "text/html"},
                    Case{"/configs/", 200, "index.html", "text/html"},
                    Case{"/idp/profile", 200, "index.html", "text/html"},
                    Case{"/.well", 200, "index.html", "text/html"},
                    Case{"/assets/missing.js", 404, "", ""}, Case{"/assets/missing", 404, "", ""},
                    Case{"/assets", 404, "", ""}, Case{"/assets/", 404, "", ""},
                    Case{"/favicon.ico", 404, "", ""}, Case{"/radius/data.json", 404, "", ""},
                    Case{"/index.html/", 200, "index.html", "text/html"}));

// Escapes are decoded before segments are checked, so "%2e%2e" is refused just like "..", and
// "%5c" like a plain backslash. In "/%4" the percent sign is at index 1 and the size is 3, so two
// hex digits cannot follow and decoding fails. These rows expect 400, not 404: the request is
// refused before any lookup.
INSTANTIATE_TEST_SUITE_P(
    Traversal, ResolveTest,
    testing::Values(Case{"/../index.html", 400, "", ""}, Case{"/assets/../index.html", 400, "", ""},
                    Case{"/%2e%2e/etc/passwd", 400, "", ""}, Case{"/assets/%2E%2E/x", 400, "", ""},
                    Case{"/./index.html", 400, "", ""}, Case{"/radius/..", 400, "", ""},
                    Case{"/assets\\..\\index.html", 400, "", ""},
                    Case{"/assets%5cindex-abc.js", 400, "", ""}, Case{"/%zz", 400, "", ""},
                    Case{"/%4", 400, "", ""}, Case{"/%", 400, "", ""},
                    Case{"/index.html%00.js", 400, "", ""}));

// The fallback to index.html goes through the same lookup, so when that finds nothing the answer
// is kNotFound, not an empty page with status 200.
TEST(ResolveTest, WithoutAnIndexEveryRouteIsMissing) {
  auto empty = [](std::string_view) -> std::optional<std::string_view> { return std::nullopt; };
  EXPECT_EQ(resolve("/", empty).status, 404);
  EXPECT_EQ(resolve("/radius", empty).status, 404);
}

// Extensions match in any letter case, and only the part after the last dot counts:
// "archive.tar.gz" gives "gz", which is not in the table. "manifest.json" is recognised by its
// whole base name before the table is read, otherwise it would get the plain JSON type.
TEST(MimeTypeTest, ComesFromTheExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a.html", "text/html"},
      {"assets/APP.JS", "text/javascript"},
      {"x.mjs", "text/javascript"},
      {"s.Css", "text/css"},
      {"data.json", "application/json"},
      {"assets/manifest.json", "application/manifest+json"},
      {"i.svg", "image/svg+xml"},
      {"VQicon.ico", "image/x-icon"},
      {"f.woff2", "font/woff2"},
      {"robots.txt", "text/plain"},
      {"archive.tar.gz", "application/octet-stream"},
      {".env", "application/octet-stream"},
      {"README", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(mimeTypeFor(name), type) << name;
}

TEST(EmbeddedTest, ServesAPageAtTheRoot) {
  auto page = resolve("talvane://app/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.mimeType, "text/html");
  EXPECT_NE(page.body.find("<title>Talvane</title>"), std::string_view::npos);
  // A client-side route must return the very page served at the root, so a reload there starts the
  // same interface.
  EXPECT_EQ(resolve("/radius").body, page.body);
  EXPECT_EQ(resolve("/assets/not-built.js").status, 404);
}

// embeddedFile refuses these names itself, before asking the resource.
TEST(EmbeddedTest, DirectoriesAreNotFiles) {
  EXPECT_FALSE(embeddedFile(""));
  EXPECT_FALSE(embeddedFile("assets/"));
  EXPECT_TRUE(embeddedFile("index.html"));
}

TEST(EmbeddedTest, CarriesTheApplicationIcon) {
  auto icon = applicationIcon();
  // applicationIcon returns an empty view when the lookup fails, so this stops the test there. Six
  // bytes is the size of the fixed ICO header.
  ASSERT_GE(icon.size(), 6u);
  // The length is given because the literal begins with a NUL; without it the view would be empty.
  EXPECT_EQ(icon.substr(0, 4), std::string_view("\0\0\1\0", 4));  // ICO header, type 1
}

}  // namespace
}  // namespace talvane::assets
