#include "backend/functions/function_registry.h"

#include <cstdio>

#include "backend/http/api_error.h"
#include "backend/http/url.h"
#include "backend/http/json_reader.h"

namespace calvora::functions {

namespace {

std::string media_type(std::string_view content_type) {
  auto type = http::to_lower_ascii(content_type.substr(0, content_type.find(';')));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  return type;
}

// Fills the body fields; false when the body does not parse as its type says.
bool parse_body(const http::Request& request, FunctionRequest& parsed) {
  parsed.content_type = request.header("content-type");
  parsed.body = request.body;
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
    if (part.name == name) return &part;
  }
  return nullptr;
}

http::Response function_json(int status, const nlohmann::json& value) { return http::Response::json(status, value); }

http::Response function_error(int status, const std::string& message) {
  return http::Response::json(status, {{"error", message}});
}

void FunctionService::route(std::string method, std::string_view pattern, FunctionHandler handler, RouteCost cost) {
  router_.add(std::move(method), pattern, Entry{std::move(handler), cost});
}

bool FunctionService::costs(std::string_view method, std::string_view route, RouteCost cost) const {
  const auto found = router_.find(method, route);
  return found.handler && found.handler->cost == cost;
}

bool FunctionService::is_light(std::string_view method, std::string_view route) const {
  return costs(method, route, RouteCost::light);
}

bool FunctionService::is_outside(std::string_view method, std::string_view route) const {
  return costs(method, route, RouteCost::outside);
}

http::Response FunctionService::handle(const FunctionRequest& request) const {
  const auto found = router_.find(request.method, request.route);
  if (!found.handler) return function_error(404, kRouteNotFound);
  try {
    return found.handler->handler(request, found.match);
  } catch (const http::ApiError& error) {
    if (!error.log_detail().empty()) {
      std::fprintf(stderr, "function %s %s: %s\n", request.method.c_str(), request.route.c_str(),
                   error.log_detail().c_str());
    }
    return function_error(error.status(), error.client_message());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "function %s %s failed: %s\n", request.method.c_str(), request.route.c_str(), error.what());
    return function_error(500, kRequestFailed);
  }
}

FunctionRegistry::FunctionRegistry(const auth::ApiKeys& keys, BearerVerifier verify, ExpiryCheck expired)
    : keys_(keys), verify_(std::move(verify)), expired_(std::move(expired)) {}

FunctionService& FunctionRegistry::add(const std::string& name) {
  auto& slot = functions_[name];
  if (!slot) slot = std::make_unique<FunctionService>();
  return *slot;
}

namespace {

std::pair<std::string_view, std::string> split_function_path(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  const auto slash = path.find('/');
  return {path.substr(0, slash), slash == std::string_view::npos ? std::string("/") : std::string(path.substr(slash))};
}

}  // namespace

bool FunctionRegistry::costs(const http::Request& request, std::string_view path, RouteCost cost) const {
  const auto [name, route] = split_function_path(path);
  const auto function = functions_.find(name);
  if (function == functions_.end()) return false;
  return cost == RouteCost::light ? function->second->is_light(request.method, route)
                                  : function->second->is_outside(request.method, route);
}

bool FunctionRegistry::is_light(const http::Request& request, std::string_view path) const {
  return costs(request, path, RouteCost::light);
}

bool FunctionRegistry::is_outside(const http::Request& request, std::string_view path) const {
  return costs(request, path, RouteCost::outside);
}

http::Response FunctionRegistry::handle(const http::Request& request, std::string_view path) const {
  const auto key = keys_.of_request(request);
  if (key == auth::KeyKind::missing || key == auth::KeyKind::invalid) return function_error(401, kUnauthorized);

  auto [name, route] = split_function_path(path);
  const auto function = functions_.find(name);
  if (function == functions_.end()) return function_error(404, kRouteNotFound);

  FunctionRequest parsed;
  parsed.method = request.method;
  parsed.route = std::move(route);
  parsed.query = http::parse_query(request.query);
  parsed.headers = &request.headers;
  parsed.client_address = request.client_address;
  if (!parse_body(request, parsed)) return function_error(400, kRequestFailed);
  parsed.service_caller = keys_.is_service_bearer(request);
  if (!parsed.service_caller) parsed.user = verify_(request);
  parsed.session_expired = !parsed.service_caller && !parsed.user && expired_ && expired_(request);
  return function->second->handle(parsed);
}

}  // namespace calvora::functions
