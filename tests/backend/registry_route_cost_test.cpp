// Routes that wait on outside registries are told apart from the others, so
// that the server can run them on their own pool.
#include <gtest/gtest.h>

#include "backend/functions/function_registry.h"

namespace calvora::functions {
namespace {

TEST(RouteCost, EachRouteReportsWhereItRuns) {
  const auth::ApiKeys keys("pk-publishable", "sk-service");
  FunctionRegistry registry(keys, [](const http::Request&) { return std::optional<auth::VerifiedUser>(); });
  auto& service = registry.add("calvora-reseller");
  const auto reply = [](const FunctionRequest&, const http::RouteMatch&) { return function_json(200, {}); };
  service.route("POST", "/company", reply, RouteCost::outside);
  service.route("GET", "/ping", reply, RouteCost::light);
  service.route("GET", "/me", reply);

  struct Case {
    const char* method;
    const char* path;
    bool light;
    bool outside;
  };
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
    EXPECT_EQ(registry.is_light(request, c.path), c.light) << c.method << " " << c.path;
    EXPECT_EQ(registry.is_outside(request, c.path), c.outside) << c.method << " " << c.path;
  }
}

}  // namespace
}  // namespace calvora::functions
