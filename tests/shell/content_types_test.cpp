/*
 * Checks that content_type_for derives the type from the path text alone, with
 * application/octet-stream as the answer for extensions it does not map.
 */
#include "shell/assets/content_types.h"

#include <gtest/gtest.h>

#include <string>

namespace calvora::assets {
namespace {

struct TypeCase {
  std::string path;
  std::string type;
};

class ContentTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypeTest, FollowsTheExtension) { EXPECT_EQ(content_type_for(GetParam().path), GetParam().type); }

// Only the part after the last dot of the last segment counts: "app.js.map" is judged by "map",
// and the dot in "fonts.css/inter" belongs to the folder. "page.htm" shows that near spellings are
// not mapped. The text types carry a charset, while JSON and SVG do not.
INSTANTIATE_TEST_SUITE_P(
    Paths, ContentTypeTest,
    ::testing::Values(TypeCase{"index.html", "text/html; charset=utf-8"},
                      TypeCase{"style.css", "text/css; charset=utf-8"},
                      TypeCase{"fonts/inter.css", "text/css; charset=utf-8"},
                      TypeCase{"app.js", "text/javascript; charset=utf-8"},
                      TypeCase{"calvora-logo.png", "image/png"},
                      TypeCase{"fonts/inter-latin-ext.woff2", "font/woff2"},
                      TypeCase{"brand/symbol.svg", "image/svg+xml"},
                      TypeCase{"data/catalog.json", "application/json"},
                      TypeCase{"archive.tar.gz", "application/octet-stream"},
                      TypeCase{"README", "application/octet-stream"},
                      TypeCase{"fonts.css/inter", "application/octet-stream"},
                      TypeCase{"page.htm", "application/octet-stream"},
                      TypeCase{"app.js.map", "application/octet-stream"}));

}  // namespace
}  // namespace calvora::assets
