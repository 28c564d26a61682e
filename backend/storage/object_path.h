// Object paths as they arrive in URLs, checked before they touch the disk:
// decoded once, no "." or ".." segments, no empty segments, no encoded
// separators, no control characters, nothing that leaves the bucket.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace calvora::storage {

constexpr std::size_t kMaxObjectPathBytes = 1024;

// From the encoded path of a request ("reseller/a%20b.json") to the object
// name ("reseller/a b.json"), or nullopt if the path is not acceptable.
std::optional<std::string> decode_object_path(std::string_view encoded);

// Checks an already decoded name (from a JSON body or the command line).
bool valid_object_name(std::string_view name);

// Bucket names: lower-case letters, digits and '-'.
bool valid_bucket_name(std::string_view name);

// The file of an object inside a bucket folder; nullopt if a symbolic link
// or anything else would resolve outside the folder.
std::optional<std::filesystem::path> object_file(const std::filesystem::path& bucket_root, std::string_view name);

}  // namespace calvora::storage
