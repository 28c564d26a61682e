/*
 * Checks which handler the router picks for a method and path, and what it captures from the path
 * on the way. A table of cases drives one parameterised test; a router is built afresh for each
 * case, and its handlers answer with their own tag, so the reply's body tells which route was
 * chosen. A separate test registers a single route and looks at the captured text itself.
 */
#include "backend/http/router.h"

#include <gtest/gtest.h>

namespace calvora::http {
namespace {

struct RouteCase {
  const char* method;
  const char* path;
  const char* expected;  // tag of the handler, "" for none
  // Compared only in rows that expect no handler. POST /user has none but is a known path, since
  // GET /user is registered; GET /users is unknown altogether.
  bool path_known;
};

class RouterTest : public ::testing::TestWithParam<RouteCase> {
 protected:
  static Router make_router() {
    Router router;
    // The returned handler keeps a copy of the pointer, not of the text, so names passed here must
    // outlive the router; string literals do.
    auto tag = [](const char* name) {
      return [name](const Request&, const RouteMatch& match) {
        Response response = Response::text(200, "text/plain", name);
        response.headers.set("x-id", match.param("id"));
        response.headers.set("x-rest", match.rest);
        return response;
      };
    };
    router.add("GET", "/user", tag("user"));
    router.add("POST", "/token", tag("token"));
    router.add("GET", "/invoice/:id", tag("invoice"));
    router.add("GET", "/object/public/:bucket/*", tag("public"));
    // Two patterns share this prefix: /object/sign/calvora has nothing after the bucket and must
    // reach sign_batch, while /object/sign/calvora/x/y must reach sign.
    router.add("POST", "/object/sign/:bucket", tag("sign_batch"));
    router.add("POST", "/object/sign/:bucket/*", tag("sign"));
    return router;
  }
};

TEST_P(RouterTest, FindsTheRightHandler) {
  const auto& c = GetParam();
  const Router router = make_router();
  const auto found = router.find(c.method, c.path);
  if (std::string(c.expected).empty()) {
    EXPECT_EQ(found.handler, nullptr);
    EXPECT_EQ(found.path_known, c.path_known);
  } else {
    // A fatal check, because the next line dereferences the handler.
    ASSERT_NE(found.handler, nullptr);
    EXPECT_EQ((*found.handler)(Request{}, found.match).body, c.expected);
  }
}

// HEAD is answered by the GET route. A trailing slash makes a different path, :id must not be
// empty (/invoice/) and does not span a slash (/invoice/4/2).
INSTANTIATE_TEST_SUITE_P(
    Routes, RouterTest,
    ::testing::Values(RouteCase{"GET", "/user", "user", true}, RouteCase{"HEAD", "/user", "user", true},
                      RouteCase{"POST", "/user", "", true}, RouteCase{"GET", "/user/", "", false},
                      RouteCase{"GET", "/users", "", false}, RouteCase{"POST", "/token", "token", true},
                      RouteCase{"GET", "/invoice/42", "invoice", true},
                      RouteCase{"GET", "/invoice/", "", false}, RouteCase{"GET", "/invoice/4/2", "", false},
                      RouteCase{"GET", "/object/public/b/a/b.txt", "public", true},
                      RouteCase{"POST", "/object/sign/calvora", "sign_batch", true},
                      RouteCase{"POST", "/object/sign/calvora/x/y", "sign", true},
                      RouteCase{"GET", "", "", false}));

TEST(RouterCapture, ParamsAndRestKeepTheirEncoding) {
  Router router;
  router.add("GET", "/object/public/:bucket/*", [](const Request&, const RouteMatch& m) {
    return Response::text(200, "text/plain", m.param("bucket") + "|" + m.rest);
  });
  // The %20 must come out of the match as it went in; a router that decoded captures would yield
  // "a b.json".
  const auto found = router.find("GET", "/object/public/calvora-downloads/reseller/a%20b.json");
  ASSERT_NE(found.handler, nullptr);
  EXPECT_EQ((*found.handler)(Request{}, found.match).body, "calvora-downloads|reseller/a%20b.json");
}

}  // namespace
}  // namespace calvora::http
