/*
 * Sends hand-built requests through a function registry and checks the replies: the choice of
 * handler by service name and route, the parsing of bodies by content type, and the recognition of
 * callers by key and token. The fixture registers one service whose handlers echo what the
 * registry made of the request, or throw. Each test calls handle() with a request and, separately,
 * the path to dispatch on.
 */
#include "backend/functions/function_registry.h"

#include <gtest/gtest.h>

#include "backend/http/api_error.h"

namespace calvora::functions {
namespace {

const auth::ApiKeys kKeys("pk-publishable", "sk-service");

// Builds a request that passes as a signed-in user, with the publishable key and the one token the
// fixture accepts. Tests about callers overwrite a header afterwards.
http::Request request(std::string method, std::string path, std::string body = {}, std::string type = {}) {
  http::Request r;
  r.method = std::move(method);
  r.path = std::move(path);
  r.body = std::move(body);
  r.headers.set("apikey", "pk-publishable");
  r.headers.set("authorization", "Bearer user-token");
  // Without a type the header is left out altogether, which is how the test for a request with no
  // body is made.
  if (!type.empty()) r.headers.set("content-type", type);
  return r;
}

class FunctionRegistryTest : public ::testing::Test {
 protected:
  // The verifier knows a single token, "user-token"; any other bearer value gives no user. The
  // routes are added once the registry exists, and each test gets a registry of its own.
  FunctionRegistryTest()
      : registry_(kKeys, [](const http::Request& r, auth::SessionCheck) -> std::optional<auth::VerifiedUser> {
          if (auth::bearer_token(r) != "user-token") return std::nullopt;
          return auth::VerifiedUser{"u1", "u@example.com", "s1", false, 0};
        }) {
    auto& service = registry_.add("calvora-reseller");
    service.route("POST", "/echo", [](const FunctionRequest& r, const http::RouteMatch&) {
      // The body kind goes out as an integer so that a test can compare it with the enum value,
      // and a missing user becomes an empty string.
      nlohmann::json reply{{"kind", static_cast<int>(r.body_kind)}, {"user", r.user ? r.user->id : ""},
                           {"route", r.route}, {"service", r.service_caller}};
      if (r.body_kind == BodyKind::json) reply["json"] = r.json;
      // The part is a pointer and is null when the form has no such part, so the key is then
      // missing from the reply.
      if (const auto* file = r.form_part("file")) reply["file"] = file->data;
      return function_json(200, reply);
    });
    service.route("GET", "/invoice/:id", [](const FunctionRequest&, const http::RouteMatch& m) {
      return function_json(200, {{"id", m.param("id")}});
    });
    service.route("GET", "/fails", [](const FunctionRequest&, const http::RouteMatch&) -> http::Response {
      // An ApiError decides the reply: its kind becomes status 403 and its text reaches the
      // caller.
      throw http::ApiError(http::ErrorKind::forbidden, "Calvora access required.");
    });
    service.route("GET", "/crashes", [](const FunctionRequest&, const http::RouteMatch&) -> http::Response {
      // An ordinary exception becomes a 500 with a fixed text. The path in this message must not
      // show up in the reply, and the exact comparison of bodies would catch it.
      throw std::runtime_error("database path /secret/place");
    });
  }
  nlohmann::json body(const http::Response& r) { return nlohmann::json::parse(r.body); }

  FunctionRegistry registry_;
};

TEST_F(FunctionRegistryTest, DispatchesByNameAndRoute) {
  struct Case {
    const char* method;
    const char* path;
    int status;
    nlohmann::json expected;
  };
  // An empty :id does not match, so "/invoice/" is not found. An unknown service and an unknown
  // route give the same answer.
  const Case cases[] = {
      {"GET", "/calvora-reseller/invoice/abc", 200, {{"id", "abc"}}},
      {"GET", "/calvora-reseller/invoice/", 404, {{"error", "Route not found."}}},
      {"GET", "/calvora-reseller/me", 404, {{"error", "Route not found."}}},
      {"GET", "/calvora-reseller", 404, {{"error", "Route not found."}}},
      {"GET", "/elsewhere/invoice/abc", 404, {{"error", "Route not found."}}},
      {"GET", "/calvora-reseller/fails", 403, {{"error", "Calvora access required."}}},
      {"GET", "/calvora-reseller/crashes", 500, {{"error", "The request could not be completed."}}},
  };
  for (const auto& c : cases) {
    // The request's own path stays empty, because dispatch goes by the second argument.
    const auto reply = registry_.handle(request(c.method, ""), c.path);
    EXPECT_EQ(reply.status, c.status) << c.path;
    EXPECT_EQ(body(reply), c.expected) << c.path;
  }
}

TEST_F(FunctionRegistryTest, ParsesBodiesByTheirType) {
  // The charset after the media type must not keep the body from being read as JSON.
  const auto json = body(registry_.handle(request("POST", "", R"({"a":1})", "application/json; charset=utf-8"), "/calvora-reseller/echo"));
  EXPECT_EQ(json["json"], nlohmann::json({{"a", 1}}));
  EXPECT_EQ(json["user"], "u1");
  // Handlers see the route without the service name in front.
  EXPECT_EQ(json["route"], "/echo");

  // The blank line ends the part's headers, and the line break before the closing --B-- belongs to
  // the boundary, so the data is exactly "%PDF".
  const std::string form = "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"r.pdf\"\r\n\r\n%PDF\r\n--B--\r\n";
  const auto parsed = body(registry_.handle(request("POST", "", form, "multipart/form-data; boundary=B"), "/calvora-reseller/echo"));
  EXPECT_EQ(parsed["file"], "%PDF");

  const auto bytes = body(registry_.handle(request("POST", "", "raw", "application/octet-stream"), "/calvora-reseller/echo"));
  EXPECT_EQ(bytes["kind"], static_cast<int>(BodyKind::bytes));
  const auto none = body(registry_.handle(request("POST", ""), "/calvora-reseller/echo"));
  EXPECT_EQ(none["kind"], static_cast<int>(BodyKind::none));

  // An unfinished JSON object is answered with 400; the echo handler would have answered 200.
  EXPECT_EQ(registry_.handle(request("POST", "", "{", "application/json"), "/calvora-reseller/echo").status, 400);
}

TEST_F(FunctionRegistryTest, KeysAndCallers) {
  auto no_key = request("POST", "");
  // An empty key counts as no key.
  no_key.headers.set("apikey", "");
  EXPECT_EQ(registry_.handle(no_key, "/calvora-reseller/echo").status, 401);
  auto wrong_key = request("POST", "");
  wrong_key.headers.set("apikey", "pk-other");
  EXPECT_EQ(body(registry_.handle(wrong_key, "/calvora-reseller/echo")), nlohmann::json({{"error", "Unauthorized."}}));

  auto bad_token = request("POST", "");
  bad_token.headers.set("authorization", "Bearer forged");
  const auto anonymous = body(registry_.handle(bad_token, "/calvora-reseller/echo"));
  EXPECT_EQ(anonymous["user"], "") << "a failed token is no session, not an error";

  auto service = request("POST", "");
  // The apikey header stays the publishable one; the service key in the authorization header is
  // what marks the caller as the service.
  service.headers.set("authorization", "Bearer sk-service");
  EXPECT_EQ(body(registry_.handle(service, "/calvora-reseller/echo"))["service"], true);
}

}  // namespace
}  // namespace calvora::functions
