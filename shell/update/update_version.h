// Version numbers as the shell reads them: three unsigned 64-bit decimal
// numbers separated by dots, each optionally preceded by one "+", after
// whitespace is trimmed from both ends. Nothing else is a version.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace calvora::update {

struct UpdateVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
};

// The text without leading and trailing ASCII whitespace.
std::string_view trim_whitespace(std::string_view text);

// nullopt for anything but a valid version text (the text is trimmed first).
std::optional<UpdateVersion> parse_update_version(std::string_view text);

// Major, then minor, then patch: the first pair that differs decides; equal
// versions are not newer.
bool is_newer(const UpdateVersion& candidate, const UpdateVersion& installed);

}  // namespace calvora::update
