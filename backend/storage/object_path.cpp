/*
 * Checks bucket and object names as text and resolves object names against the disk.
 * decode_object_path hands its result to valid_object_name, and object_file repeats that check
 * before it follows symbolic links, which the text alone cannot reveal.
 */
#include "backend/storage/object_path.h"

#include "backend/http/message.h"
#include "backend/http/url.h"

namespace calvora::storage {

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kMaxBucketNameBytes = 63;
}

bool valid_object_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxObjectPathBytes) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '\\') return false;
  }
  std::size_t start = 0;
  // A leading, trailing or doubled slash yields an empty segment and fails: "a//b" splits into
  // "a", "" and "b".
  while (true) {
    const auto slash = name.find('/', start);
    const auto segment = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::optional<std::string> decode_object_path(std::string_view encoded) {
  // An encoded separator would hide a segment boundary from the check below.
  const auto lower = http::to_lower_ascii(encoded);
  if (lower.find("%2f") != std::string::npos || lower.find("%5c") != std::string::npos ||
      lower.find("%00") != std::string::npos) {
    return std::nullopt;
  }
  auto decoded = http::percent_decode(encoded);
  if (!decoded || !valid_object_name(*decoded)) return std::nullopt;
  return decoded;
}

bool valid_bucket_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxBucketNameBytes) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return name.front() != '-';
}

std::optional<fs::path> object_file(const fs::path& bucket_root, std::string_view name) {
  if (!valid_object_name(name)) return std::nullopt;
  std::error_code ec;
  // The root is resolved too, so that a data folder reached through a link still compares equal.
  // weakly_canonical accepts a missing tail, which lets names of new objects through.
  const auto root = fs::weakly_canonical(bucket_root, ec);
  if (ec) return std::nullopt;
  const auto candidate = fs::weakly_canonical(root / fs::path(std::string(name)), ec);
  if (ec) return std::nullopt;
  const auto relative = candidate.lexically_relative(root);
  // With root /data/b, a candidate /data/c/x gives "../c/x" and is refused; the root itself gives
  // "." and is refused as well.
  if (relative.empty() || *relative.begin() == ".." || *relative.begin() == ".") return std::nullopt;
  return candidate;
}

}  // namespace calvora::storage
