// Release signing: the maker's update key pair and the signed manifest
// (version.json) that the page reads and the shell verifies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <span>
#include <string_view>

#include "shell/foundation/result.h"

namespace calvora::release {

inline constexpr std::string_view kPrivateKeyFileName = "update-signing.pem";
inline constexpr std::string_view kPublicKeyFileName = "update-signing.pub";
inline constexpr std::string_view kManifestFileName = "version.json";
inline constexpr std::string_view kBadFileName =
    "The installer's file name must be letters, digits, \"_\", \".\" and \"-\" ending in \".exe\".";

struct KeyPair {
  std::filesystem::path private_key;  // PEM, mode 0600
  std::filesystem::path public_key;   // the public key's text, one line
  std::string public_key_hex;         // SEC1 uncompressed point, 130 hex digits
};

// A fresh P-256 key pair in `folder` (created when missing). Refuses to
// replace an existing private key.
Result<KeyPair> generate_key_pair(const std::filesystem::path& folder);

struct SignRequest {
  std::filesystem::path key;        // the private key PEM
  std::string version;              // as the shell reads it; trimmed here
  std::string context;              // the signed message's context tag
  std::filesystem::path installer;
  std::filesystem::path out_folder;  // where version.json goes
  std::string_view installed_version;  // the shell's own: a release must be newer
};

struct SignedRelease {
  std::filesystem::path manifest;
  std::string manifest_text;
};

// Checks the release as the shell and the page will, signs it and writes
// version.json (replaced as a whole, never half-written).
Result<SignedRelease> sign_release(const SignRequest& request);

// The manifest for `installer`, signed with `private_key_pem`; no file I/O
// except reading nothing: the pieces are given.
Result<std::string> manifest_text(std::string_view private_key_pem, std::string_view version,
                                  std::string_view context, std::string_view file_name,
                                  std::span<const std::uint8_t> installer, std::string_view installed_version);

}  // namespace calvora::release
