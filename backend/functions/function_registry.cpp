/*
 * Routes a request to a handler in two steps. resolve() only looks up the function and route, so
 * the caller can learn the placement first; handle() then checks the API key, parses the body,
 * identifies the caller and runs the handler. A failure along the way becomes a JSON error reply,
 * and exceptions from the handler are turned into replies as well.
 */
#include "backend/functions/function_registry.h"

#include <cstdio>

#include "backend/http/api_error.h"
#include "backend/http/url.h"
#include "backend/http/json_reader.h"

namespace calvora::functions {

namespace {

std::string media_type(std::string_view content_type) {
  // Parameters after the semicolon are cut off: "Application/JSON ; charset=utf-8" becomes
  // "application/json". Without a semicolon, find gives npos and substr keeps the whole text.
  auto type = http::to_lower_ascii(content_type.substr(0, content_type.find(';')));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  return type;
}

// Fills the body fields; false when the body does not parse as its type says.
bool parse_body(const http::Request& request, FunctionRequest& parsed) {
  parsed.content_type = request.header("content-type");
  parsed.body = request.body;
  // An empty body is accepted under any content type; body_kind stays none and json stays null, so
  // a handler that needs a body has to check.
  if (request.body.empty()) return true;
  const auto type = media_type(parsed.content_type);
  if (type == "application/json" || type.ends_with("+json")) {
    parsed.json = http::read_json(request.body);
    if (parsed.json.is_discarded()) return false;
    parsed.body_kind = BodyKind::json;
    return true;
  }
  if (type == "multipart/form-data") {
    const auto boundary = http::multipart_boundary(parsed.content_type);
    if (!boundary) return false;
    auto parts = http::parse_multipart(request.body, *boundary);
    if (!parts) return false;
    parsed.form = std::move(*parts);
    parsed.body_kind = BodyKind::form;
    return true;
  }
  parsed.body_kind = BodyKind::bytes;
  return true;
}

}  // namespace

const char* FunctionRequest::sign_in_message() const { return session_expired ? kSessionExpired : kSignInRequired; }

const http::FormPart* FunctionRequest::form_part(std::string_view name) const {
  for (const auto& part : form) {
    // The first part wins when a name repeats. The pointer is into form and lasts no longer than
    // the request.
    if (part.name == name) return &part;
  }
  return nullptr;
}

http::Response function_json(int status, const nlohmann::json& value) { return http::Response::json(status, value); }

http::Response function_error(int status, const std::string& message) {
  return http::Response::json(status, {{"error", message}});
}

void FunctionService::route(std::string method, std::string_view pattern, FunctionHandler handler,
                            http::Placement placement, auth::SessionCheck session) {
  router_.add(std::move(method), pattern, Entry{std::move(handler), placement, session});
}

namespace {

http::Response run_route(const FunctionRequest& request, const FunctionService::Found& found) {
  try {
    return found.handler->handler(request, found.match);
  } catch (const http::ApiError& error) {
    // The detail goes to the log alone; the client gets only client_message().
    if (!error.log_detail().empty()) {
      std::fprintf(stderr, "function %s %s: %s\n", request.method.c_str(), request.route.c_str(),
                   error.log_detail().c_str());
    }
    return function_error(error.status(), error.client_message());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "function %s %s failed: %s\n", request.method.c_str(), request.route.c_str(), error.what());
    // The exception's text may hold internals, so the client gets a fixed message.
    return function_error(500, kRequestFailed);
  }
}

std::pair<std::string_view, std::string> split_function_path(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  const auto slash = path.find('/');
  // "/orders/list/7" gives "orders" and "/list/7"; "/orders" alone gives "orders" and "/". The
  // name is a view into path, while the route is a copy that ResolvedCall can keep.
  return {path.substr(0, slash), slash == std::string_view::npos ? std::string("/") : std::string(path.substr(slash))};
}

}  // namespace

FunctionRegistry::FunctionRegistry(const auth::ApiKeys& keys, BearerVerifier verify)
    : keys_(keys), verify_(std::move(verify)) {}

FunctionService& FunctionRegistry::add(const std::string& name) {
  auto& slot = functions_[name];
  // Adding a name again returns the service already there, so its routes can be registered in
  // several places.
  if (!slot) slot = std::make_unique<FunctionService>();
  return *slot;
}

ResolvedCall FunctionRegistry::resolve(const http::Request& request, std::string_view path) const {
  ResolvedCall call;
  auto [name, route] = split_function_path(path);
  const auto function = functions_.find(name);
  call.route = std::move(route);
  // function_known stays false, which handle() answers with 404 once the key has passed.
  if (function == functions_.end()) return call;
  call.function_known = true;
  call.found = function->second->find(request.method, call.route);
  return call;
}

http::Response FunctionRegistry::handle(const http::Request& request, const ResolvedCall& call) const {
  const auto key = keys_.of_request(request);
  if (key == auth::KeyKind::missing || key == auth::KeyKind::invalid) return function_error(401, kUnauthorized);
  if (!call.function_known) return function_error(404, kRouteNotFound);

  FunctionRequest parsed;
  parsed.method = request.method;
  parsed.route = call.route;
  parsed.query = http::parse_query(request.query);
  // Only a pointer is kept, so a handler must not hold on to the headers after it returns.
  parsed.headers = &request.headers;
  parsed.client_address = request.client_address;
  if (!parse_body(request, parsed)) return function_error(400, kRequestFailed);
  parsed.service_caller = keys_.is_service_bearer(request);
  // The service key stands for no user: verification is skipped, and user stays empty with both
  // session flags false.
  if (!parsed.service_caller) {
    // With no matching route there is no session setting to follow, so the ordinary bearer check
    // applies.
    const auto session = call.found.handler ? call.found.handler->session : auth::SessionCheck::bearer_check;
    auto caller = verify_(request, session);
    parsed.user = std::move(caller.user);
    parsed.session_expired = caller.state == auth::BearerCheck::State::expired;
    parsed.session_unchecked = caller.session_unchecked;
  }
  // Checked last, so an unknown route with a malformed body is answered with 400 rather than 404.
  if (!call.found.handler) return function_error(404, kRouteNotFound);
  return run_route(parsed, call.found);
}

}  // namespace calvora::functions
