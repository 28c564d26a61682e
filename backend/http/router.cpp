/*
 * Implements the matching that BasicRouter::find runs for each route in turn. Patterns are split
 * once, when a route is added, and the path is split by the same split_path at every match, so
 * both sides treat slashes alike.
 */
#include "backend/http/router.h"

namespace calvora::http {

const std::string& RouteMatch::param(std::string_view name) const {
  static const std::string kEmpty;
  const auto it = params.find(name);
  return it == params.end() ? kEmpty : it->second;
}

std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> segments;
  if (path.starts_with('/')) path.remove_prefix(1);
  // "/" and "" both give no segments, whereas "/a/" keeps its empty last one and so differs from
  // "/a".
  if (path.empty()) return segments;
  while (true) {
    const auto slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

std::vector<std::string> compile_pattern(std::string_view pattern) {
  std::vector<std::string> segments;
  for (auto segment : split_path(pattern)) segments.emplace_back(segment);
  return segments;
}

// May leave params from earlier segments in match when it returns false, so each attempt needs a
// fresh RouteMatch.
bool match_pattern(const std::vector<std::string>& pattern, std::string_view path, RouteMatch& match) {
  const auto segments = split_path(path);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const auto& want = pattern[i];
    if (want == "*") {
      if (i > segments.size()) return false;
      // The rest is everything after the i-th separator, as sent.
      std::size_t offset = path.starts_with('/') ? 1 : 0;
      for (std::size_t k = 0; k < i; ++k) offset += segments[k].size() + 1;
      match.rest = offset <= path.size() ? std::string(path.substr(offset)) : std::string();
      return true;
    }
    if (i >= segments.size()) return false;
    if (want.starts_with(':')) {
      if (segments[i].empty()) return false;
      match.params[want.substr(1)] = std::string(segments[i]);
    } else if (want != segments[i]) {
      return false;
    }
  }
  return pattern.size() == segments.size();
}

}  // namespace calvora::http
