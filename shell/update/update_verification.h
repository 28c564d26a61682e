// The checks of an update installer before anything touches the disk: the
// version rule, the Windows executable shape and the release signature over
// the signed update message. The first failing check gives its text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shell/foundation/result.h"

namespace calvora::update {

inline constexpr std::string_view kBinaryTransferRequired = "A binary transfer is required.";
inline constexpr std::string_view kInvalidUpdateVersion = "Invalid update version.";
inline constexpr std::string_view kInvalidInstalledVersion = "Invalid installed version.";
inline constexpr std::string_view kNotNewer = "The update is not newer than the installed version.";

// What the build fixes: the installed version, the verifying key (SEC1 hex)
// and the context tag shared with the release signing tool.
struct VerificationSettings {
  std::string_view installed_version;
  std::string_view public_key_hex;
  std::string_view context;
};

// What the page sent: the raw body and the two header values, already read
// (an unreadable header is the empty text).
struct UpdateOffer {
  std::span<const std::uint8_t> installer;
  std::string_view version;
  std::string_view signature;
};

// Steps after the transfer check, in order: update version, installed
// version, newer, "MZ", PE header, key, signature form, signature over the
// message.
Result<void> verify_update(const UpdateOffer& offer, const VerificationSettings& settings);

// A header value as the command counts it: every byte visible ASCII
// (0x20-0x7E) or a tab, else the empty text.
std::string_view readable_header_value(std::string_view value);

}  // namespace calvora::update
