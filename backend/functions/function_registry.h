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

namespace calvora::functions {

inline constexpr const char* kRouteNotFound = "Route not found.";
inline constexpr const char* kUnauthorized = "Unauthorized.";
inline constexpr const char* kRequestFailed = "The request could not be completed.";
inline constexpr const char* kSignInRequired = "Sign in to your reseller account.";
inline constexpr const char* kSessionExpired = "Your session expired. Please sign in again.";

// Where a route's handler runs: on the handler pool (the default, for
// anything that touches the database or the disk), inline on the
// connection's I/O thread for work that takes microseconds, or on the pool
// for outside calls, whose seconds of waiting must not hold the handler pool.
enum class RouteCost { pooled, light, outside };

// One function's route table.
class FunctionService {
 public:
  void route(std::string method, std::string_view pattern, FunctionHandler handler,
             RouteCost cost = RouteCost::pooled);
  http::Response handle(const FunctionRequest& request) const;
  bool is_light(std::string_view method, std::string_view route) const;
  bool is_outside(std::string_view method, std::string_view route) const;

 private:
  bool costs(std::string_view method, std::string_view route, RouteCost cost) const;

  struct Entry {
    FunctionHandler handler;
    RouteCost cost;
  };
  http::BasicRouter<Entry> router_;
};

using BearerVerifier = std::function<std::optional<auth::VerifiedUser>(const http::Request&)>;
// Whether the request's bearer token is genuine but no longer valid (expired, or its session ended).
using ExpiryCheck = std::function<bool(const http::Request&)>;

class FunctionRegistry {
 public:
  FunctionRegistry(const auth::ApiKeys& keys, BearerVerifier verify, ExpiryCheck expired = nullptr);

  FunctionService& add(const std::string& name);

  // path: what follows "/functions/v1".
  http::Response handle(const http::Request& request, std::string_view path) const;
  bool is_light(const http::Request& request, std::string_view path) const;
  bool is_outside(const http::Request& request, std::string_view path) const;

 private:
  bool costs(const http::Request& request, std::string_view path, RouteCost cost) const;

  const auth::ApiKeys& keys_;
  BearerVerifier verify_;
  ExpiryCheck expired_;
  std::map<std::string, std::unique_ptr<FunctionService>, std::less<>> functions_;
};

}  // namespace calvora::functions
