// An HTTP request as it arrives on a connection: the parser with the session's limits (headers,
// then the body limit chosen from the method, target and type), then the target split into path
// and query, decoded and routed as the server does. No crash; nothing past the limits is read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "backend/http/limits.h"
#include "backend/http/router.h"
#include "backend/http/url.h"

namespace bhttp = boost::beast::http;
using namespace calvora::http;

namespace {

const BasicRouter<int>& router() {
  static const auto routes = [] {
    BasicRouter<int> r;
    int n = 0;
    for (const char* pattern : {"/functions/v1/:name/*", "/auth/v1/token", "/storage/v1/object/:bucket/*",
                                "/storage/v1/object/sign/:bucket/*", "/realtime/v1/websocket"}) {
      r.add("GET", pattern, n++);
      r.add("POST", pattern, n++);
    }
    return r;
  }();
  return routes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static BodyLimits limits = [] {
    BodyLimits l;
    l.add_upload_route("/storage/v1/object/", "/storage/v1/object/sign/");
    return l;
  }();
  bhttp::request_parser<bhttp::string_body> parser;
  parser.header_limit(kMaxHeaderBytes);
  parser.body_limit(kMaxUploadBodyBytes);
  parser.eager(false);
  boost::beast::error_code ec;
  std::size_t used = parser.put(boost::asio::buffer(data, size), ec);
  if (ec && ec != bhttp::error::need_more) return 0;
  if (!parser.is_header_done()) return 0;
  const auto& header = parser.get();
  const std::string target(header.target());
  const auto limit = limits.limit_for(std::string(header.method_string()), target, header[bhttp::field::content_type]);
  if (const auto declared = parser.content_length(); declared && *declared > limit) return 0;
  parser.body_limit(limit);
  parser.eager(true);
  while (!parser.is_done() && used < size) {
    const auto n = parser.put(boost::asio::buffer(data + used, size - used), ec);
    if (ec) return 0;
    if (n == 0) break;
    used += n;
  }
  if (parser.get().body().size() > limit) std::abort();
  const auto query_start = target.find('?');
  const std::string path = target.substr(0, query_start);
  if (query_start != std::string::npos) parse_query(std::string_view(target).substr(query_start + 1));
  const auto found = router().find(header.method_string(), path);
  if (found.handler) {
    for (const auto& [name, value] : found.match.params) percent_decode(value);
    percent_decode(found.match.rest);
  }
  return 0;
}
