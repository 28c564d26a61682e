// /functions/v1/<name>/<route…>: every request needs a valid apikey; a
// bearer token that fails verification counts as no session; the request is
// parsed once and handed to the function registered under that name.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/auth/api_keys.h"
#include "backend/functions/function_request.h"
#include "backend/http/placement.h"
#include "backend/http/router.h"

namespace calvora::functions {

inline constexpr const char* kRouteNotFound = "Route not found.";
inline constexpr const char* kUnauthorized = "Unauthorized.";
inline constexpr const char* kRequestFailed = "The request could not be completed.";
inline constexpr const char* kSignInRequired = "Sign in to your reseller account.";
inline constexpr const char* kSessionExpired = "Your session expired. Please sign in again.";

// One function's route table. A route runs on the handler pool unless it
// says otherwise (see http::Placement).
class FunctionService {
 public:
  // A route under SessionCheck::route checks the caller's session itself, in
  // its read of the caller (reseller::signed_in_caller), before anything else.
  void route(std::string method, std::string_view pattern, FunctionHandler handler,
             http::Placement placement = http::Placement::handler_pool,
             auth::SessionCheck session = auth::SessionCheck::bearer_check);

  struct Entry {
    FunctionHandler handler;
    http::Placement placement;
    auth::SessionCheck session;
  };
  using Found = http::BasicRouter<Entry>::Found;
  Found find(std::string_view method, std::string_view route) const { return router_.find(method, route); }

 private:
  http::BasicRouter<Entry> router_;
};

// A request resolved once to a function's route: which handler, with what
// match, and where it runs.
struct ResolvedCall {
  bool function_known = false;
  std::string route;           // after the function name: "/" at least
  FunctionService::Found found;  // found.handler null: no such route
  http::Placement placement() const {
    return found.handler ? found.handler->placement : http::Placement::handler_pool;
  }
};

// The caller behind a request's bearer token, in one pass (auth::AuthService::check_bearer).
using BearerVerifier = std::function<auth::BearerCheck(const http::Request&, auth::SessionCheck)>;

class FunctionRegistry {
 public:
  FunctionRegistry(const auth::ApiKeys& keys, BearerVerifier verify);

  FunctionService& add(const std::string& name);

  // path: what follows "/functions/v1". A lookup only: no key check, no body parsing.
  ResolvedCall resolve(const http::Request& request, std::string_view path) const;
  http::Response handle(const http::Request& request, const ResolvedCall& call) const;
  http::Response handle(const http::Request& request, std::string_view path) const {
    return handle(request, resolve(request, path));
  }

 private:
  const auth::ApiKeys& keys_;
  BearerVerifier verify_;
  std::map<std::string, std::unique_ptr<FunctionService>, std::less<>> functions_;
};

}  // namespace calvora::functions
