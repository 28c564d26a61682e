/*
 * Decides from memory alone whether an offered installer may replace the installed version.
 * verify_update puts the version and shape checks first and hashes the body only after key and
 * signature have decoded. Size and digest come from the received body and the version text from
 * the offer, so the signature has to cover exactly what was sent.
 */
#include "shell/update/update_verification.h"

#include "shell/update/installer_format.h"
#include "shell/update/update_signature.h"
#include "shell/update/update_version.h"

namespace calvora::update {

Result<void> verify_update(const UpdateOffer& offer, const VerificationSettings& settings) {
  const auto update = parse_update_version(offer.version);
  if (!update) return fail(std::string(kInvalidUpdateVersion));
  const auto installed = parse_update_version(settings.installed_version);
  if (!installed) return fail(std::string(kInvalidInstalledVersion));
  if (!is_newer(*update, *installed)) return fail(std::string(kNotNewer));

  if (auto shape = check_windows_executable(offer.installer); !shape) return shape;

  const auto key = decode_update_key(settings.public_key_hex);
  if (!key) return fail(key.error());
  const auto signature = decode_update_signature(offer.signature);
  if (!signature) return fail(signature.error());

  const std::string message = signed_update_message(settings.context, offer.version, offer.installer.size(),
                                                    sha256_hex(offer.installer));
  if (!verify_update_signature(key.value().get(), signature.value(), message)) {
    return fail(std::string(kSignatureMismatch));
  }
  return {};
}

// One byte outside the range empties the whole value, and an empty version or signature fails in
// verify_update. The result views the caller's storage.
std::string_view readable_header_value(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return {};
  }
  return value;
}

}  // namespace calvora::update
