// The server's own request and reply types: what handlers see instead of the
// socket library's, so that every handler is a pure function of a Request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace calvora::http {

// Header names are stored lower-case; lookups ignore case.
class Headers {
 public:
  void set(std::string_view name, std::string value);
  void add(std::string_view name, std::string value);
  std::optional<std::string_view> find(std::string_view name) const;
  std::string get(std::string_view name) const;  // "" when absent
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

struct Request {
  std::string method;  // upper case, "GET"
  std::string path;    // as sent, still percent-encoded, without the query
  std::string query;   // after '?', still encoded, without '?'
  Headers headers;
  std::string body;
  std::string client_address;  // the peer's IP address, for rate limits and the access log

  std::string header(std::string_view name) const { return headers.get(name); }
};

// Bytes kept elsewhere than on disk (a database's large object), read in
// chunks as the session sends them.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to size bytes from offset; fewer only at the end. Throws when the bytes
  // cannot be read (the object went away meanwhile).
  virtual std::size_t read(std::uint64_t offset, char* into, std::size_t size) = 0;
};

// A slice of a file on disk, or of a source when one is set, streamed by the
// session instead of a string body.
struct FileSlice {
  std::filesystem::path path;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::shared_ptr<ByteSource> source;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  std::optional<FileSlice> file;  // when set, body is ignored
  bool head_only = false;         // HEAD: headers with the length of the would-be body

  static Response json(int status, const nlohmann::json& value);
  static Response text(int status, std::string content_type, std::string body);
  static Response empty(int status);
};

std::string to_lower_ascii(std::string_view text);

}  // namespace calvora::http
