// Routes a method and a path to a handler. Patterns are '/'-separated
// segments: a literal, ":name" (one segment) or a final "*" (the rest, maybe
// empty). Paths are matched as sent (still encoded); handlers decode what they use.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "backend/http/message.h"

namespace calvora::http {

struct RouteMatch {
  std::map<std::string, std::string, std::less<>> params;
  std::string rest;  // what "*" matched, without a leading '/'

  const std::string& param(std::string_view name) const;
};

// Splits "/a/b/" into {"a", "b", ""}; a leading '/' is dropped.
std::vector<std::string_view> split_path(std::string_view path);
std::vector<std::string> compile_pattern(std::string_view pattern);
bool match_pattern(const std::vector<std::string>& pattern, std::string_view path, RouteMatch& match);

template <class Handler>
class BasicRouter {
 public:
  void add(std::string method, std::string_view pattern, Handler handler) {
    routes_.push_back(Route{std::move(method), compile_pattern(pattern), std::move(handler)});
  }

  struct Found {
    const Handler* handler = nullptr;  // null: no route for this method and path
    RouteMatch match;
    bool path_known = false;  // some route has this path under another method
  };

  Found find(std::string_view method, std::string_view path) const {
    Found found;
    for (const auto& route : routes_) {
      RouteMatch match;
      if (!match_pattern(route.segments, path, match)) continue;
      if (route.method == method || (method == "HEAD" && route.method == "GET")) {
        found.handler = &route.handler;
        found.match = std::move(match);
        return found;
      }
      found.path_known = true;
    }
    return found;
  }

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Handler handler;
  };
  std::vector<Route> routes_;
};

using RouteHandler = std::function<Response(const Request&, const RouteMatch&)>;
using Router = BasicRouter<RouteHandler>;

}  // namespace calvora::http
