// Routes that wait on outside registries are told apart from the others, so
// that the server can run them on their own pool.
#include <gtest/gtest.h>

#include "backend/functions/function_registry.h"

namespace calvora::functions {
namespace {

TEST(RoutePlacement, EachRouteReportsWhereItRuns) {
  const auth::ApiKeys keys("pk-publishable", "sk-service");
  // A session check that finds nobody is enough here: the test asks only for placements and never
  // handles a request.
  FunctionRegistry registry(keys, [](const http::Request&, auth::SessionCheck) { return std::optional<auth::VerifiedUser>(); });
  auto& service = registry.add("calvora-reseller");
  const auto reply = [](const FunctionRequest&, const http::RouteMatch&) { return function_json(200, {}); };
  service.route("POST", "/company", reply, http::Placement::outside_pool);
  service.route("GET", "/ping", reply, http::Placement::io_thread);
  // No placement is named, so this route shows the default, which is neither the I/O thread nor
  // the outside pool.
  service.route("GET", "/me", reply);

  struct Case {
    const char* method;
    const char* path;
    bool light;
    bool outside;
  };
  // Placement depends on method and path together: GET on /company does not inherit the outside
  // pool from the POST route. Unknown routes and unknown functions come out with both flags false,
  // like a route with the default placement.
  const Case cases[] = {
      {"POST", "/calvora-reseller/company", false, true},
      {"GET", "/calvora-reseller/company", false, false},  // no such route
      {"GET", "/calvora-reseller/ping", true, false},
      {"GET", "/calvora-reseller/me", false, false},
      {"POST", "/other/company", false, false},
  };
  for (const auto& c : cases) {
    http::Request request;
    request.method = c.method;
    // Only the method is set on the request, since resolve takes the path as an argument of its
    // own.
    const auto placement = registry.resolve(request, c.path).placement();
    EXPECT_EQ(placement == http::Placement::io_thread, c.light) << c.method << " " << c.path;
    EXPECT_EQ(placement == http::Placement::outside_pool, c.outside) << c.method << " " << c.path;
  }
}

}  // namespace
}  // namespace calvora::functions
