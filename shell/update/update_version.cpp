/*
 * Parses dotted version texts into three numbers and orders them. parse_update_version trims,
 * splits at the dots and hands the pieces to parse_part; one bad piece rejects the whole text.
 */
#include "shell/update/update_version.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <tuple>

namespace calvora::update {

namespace {

constexpr std::string_view kWhitespace = " \t\n\v\f\r";
constexpr std::size_t kVersionParts = 3;

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// std::from_chars takes no plus sign, so one is removed first; a second one then fails is_digits.
// Leading zeros are accepted: "007" gives 7.
std::optional<std::uint64_t> parse_part(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (!is_digits(part)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;  // overflow
  return value;
}

}  // namespace

// The result views the caller's storage, so it must not outlive it.
std::string_view trim_whitespace(std::string_view text) {
  const auto first = text.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kWhitespace);
  return text.substr(first, last - first + 1);
}

std::optional<UpdateVersion> parse_update_version(std::string_view text) {
  text = trim_whitespace(text);
  std::array<std::uint64_t, kVersionParts> numbers{};
  for (std::size_t index = 0; index < kVersionParts; ++index) {
    const auto dot = text.find('.');
    const bool last = index + 1 == kVersionParts;
    if (last != (dot == std::string_view::npos)) return std::nullopt;  // too few or too many parts
    const auto number = parse_part(text.substr(0, dot));
    if (!number) return std::nullopt;
    numbers[index] = *number;
    if (!last) text.remove_prefix(dot + 1);
  }
  return UpdateVersion{numbers[0], numbers[1], numbers[2]};
}

bool is_newer(const UpdateVersion& candidate, const UpdateVersion& installed) {
  // Parts compare as numbers, not text, so 1.10.0 is newer than 1.9.9.
  return std::tie(candidate.major, candidate.minor, candidate.patch) >
         std::tie(installed.major, installed.minor, installed.patch);
}

}  // namespace calvora::update
