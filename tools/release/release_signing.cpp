/*
 * Creates the P-256 update key pair and builds signed manifests, handing failures back as Result
 * values. Key generation derives the public hex from the new key, writes the private PEM and then
 * the public file. For signing, the key and the installer are read into memory, and manifest_text
 * checks the version, file name, executable shape and context before it loads the key, signs, and
 * runs the update verifier on its own signature. Only then does sign_release put the text in
 * place, so a refused release leaves an existing manifest as it was.
 */
#include "tools/release/release_signing.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/foundation/new_file.h"
#include "shell/foundation/random_text.h"
#include "shell/update/installer_format.h"
#include "shell/update/update_signature.h"
#include "shell/update/update_verification.h"
#include "shell/update/update_version.h"

namespace calvora::release {

namespace {

constexpr std::size_t kScalarBytes = 32;
// An uncompressed point is one format byte and two 32-byte coordinates: 65 bytes, hence 130
// digits.
constexpr std::size_t kPublicKeyHexDigits = 130;
constexpr mode_t kPrivateKeyMode = 0600;
constexpr const char* kCurve = "P-256";

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

std::string system_error_text(int code) { return std::generic_category().message(code); }

// Takes the encoded point from OpenSSL and writes two lower-case digits per byte, high half first,
// so 0x4f becomes "4f". The length check at the end keeps a compressed point (33 bytes, 66 digits)
// from being passed on as a usable key.
Result<std::string> public_key_hex(EVP_PKEY* key) {
  unsigned char point[128];
  std::size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point, sizeof point, &length) != 1) {
    return fail("The public key cannot be read");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < length; ++i) {
    hex += kHex[point[i] >> 4];
    hex += kHex[point[i] & 0x0f];
  }
  if (hex.size() != kPublicKeyHexDigits) return fail("The public key is not an uncompressed P-256 point");
  return hex;
}

Result<Pkey> read_private_key(std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  Pkey key(bio != nullptr ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr);
  // BIO_free accepts null, so both outcomes share this line. The parsed key does not depend on the
  // buffer and outlives it.
  BIO_free(bio);
  if (!key) return fail("The signing key is not a PEM private key");
  char group[64] = {};
  std::size_t group_length = 0;
  // OpenSSL reports this curve as "prime256v1", although kCurve requests it as "P-256"; comparing
  // with kCurve here would refuse valid keys. The key type is tested first because an RSA key, for
  // instance, has no curve to ask for.
  if (!EVP_PKEY_is_a(key.get(), "EC") ||
      EVP_PKEY_get_utf8_string_param(key.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &group_length) != 1 ||
      std::string_view(group, group_length) != "prime256v1") {
    return fail("The signing key is not a P-256 key");
  }
  return key;
}

Result<update::FixedSignature> sign_message(EVP_PKEY* key, std::string_view message) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::vector<unsigned char> der(EVP_PKEY_get_size(key));
  // Goes in as the buffer's capacity and comes back as the real length. EVP_PKEY_get_size gives
  // only an upper bound, and a DER signature is often shorter, so the decoding below must use
  // der_length and not der.size().
  std::size_t der_length = der.size();
  const bool signed_ok = context != nullptr && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                         EVP_DigestSign(context, der.data(), &der_length,
                                        reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(context);
  if (!signed_ok) return fail("Signing failed");
  const unsigned char* cursor = der.data();
  ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der_length));
  if (signature == nullptr) return fail("Signing failed");
  update::FixedSignature fixed{};
  // DER stores r and s without padding, so either can take fewer than 32 bytes. BN_bn2binpad fills
  // up on the left: a 31-byte r gets one zero byte in front. r lands in bytes 0 to 31 and s in
  // bytes 32 to 63; a number too large for its half gives -1 and fails the comparison.
  const bool fits = BN_bn2binpad(ECDSA_SIG_get0_r(signature), fixed.data(), kScalarBytes) == kScalarBytes &&
                    BN_bn2binpad(ECDSA_SIG_get0_s(signature), fixed.data() + kScalarBytes, kScalarBytes) == kScalarBytes;
  ECDSA_SIG_free(signature);
  if (!fits) return fail("Signing failed");
  return fixed;
}

Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(path.string() + ": " + system_error_text(errno));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail(path.string() + ": cannot be read");
  return bytes;
}

// Written beside the target, then renamed over it: a reader sees the old
// manifest or the new one, never a part.
Result<void> replace_text_file(const std::filesystem::path& target, std::string_view text) {
  // The temporary file shares the target's folder, which keeps the rename within one directory.
  // For "version.json" the name is ".version.json-", random text and ".part", so two runs do not
  // write to the same temporary file.
  const auto temporary = target.parent_path() / ("." + target.filename().string() + "-" + random_hex(8) + ".part");
  if (auto written = write_new_file(temporary, text); !written) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return fail(target.string() + ": " + written.error());
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    // A separate error code, so that a failed cleanup cannot overwrite the rename error reported
    // on the next line.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return fail(target.string() + ": " + error.message());
  }
  return {};
}

}  // namespace

Result<KeyPair> generate_key_pair(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(folder.string() + ": " + error.message());

  Pkey key(EVP_EC_gen(kCurve));
  if (!key) return fail("No P-256 key could be generated");
  // Derived before either file is created, so a failure here leaves no private key behind.
  auto hex = public_key_hex(key.get());
  if (!hex) return fail(hex.error());

  KeyPair pair{folder / kPrivateKeyFileName, folder / kPublicKeyFileName, hex.value()};
  // Created with its final mode, and never over an existing key.
  const int descriptor = ::open(pair.private_key.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateKeyMode);
  if (descriptor < 0) return fail(pair.private_key.string() + ": " + system_error_text(errno));
  // BIO_CLOSE hands the descriptor to the BIO, and BIO_free then closes it. It is closed by hand
  // only when no BIO could be made; doing both would close it twice. The null cipher below writes
  // the PEM unencrypted, so access to the key rests on the file's mode.
  BIO* bio = BIO_new_fd(descriptor, BIO_CLOSE);
  const bool written = bio != nullptr &&
                       PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                       BIO_flush(bio) == 1;
  if (bio != nullptr) BIO_free(bio);
  else ::close(descriptor);
  if (!written) {
    // A partial file left here would make the next run fail at O_EXCL as if a key already existed.
    std::filesystem::remove(pair.private_key, error);
    return fail(pair.private_key.string() + ": the key could not be written");
  }
  if (auto saved = replace_text_file(pair.public_key, pair.public_key_hex + "\n"); !saved) return fail(saved.error());
  return pair;
}

Result<std::string> manifest_text(std::string_view private_key_pem, std::string_view version,
                                  std::string_view context, std::string_view file_name,
                                  std::span<const std::uint8_t> installer, std::string_view installed_version) {
  // The trimmed text replaces the argument, so the signed message, the verification and the
  // manifest all carry the same version characters.
  version = update::trim_whitespace(version);
  const auto parsed = update::parse_update_version(version);
  if (!parsed) return fail(std::string(update::kInvalidUpdateVersion));
  const auto installed = update::parse_update_version(installed_version);
  // An installed version that does not parse skips this comparison; verify_update still receives
  // it through the settings below.
  if (installed && !update::is_newer(*parsed, *installed)) return fail(std::string(update::kNotNewer));
  // The page's rule for `file`: ^[\w.-]+\.exe$, \w being ASCII here.
  static const std::regex file_rule(R"(^[A-Za-z0-9_.-]+\.exe$)");
  // The whole name must match, with a lower-case ending: "setup-1.2.exe" passes, while
  // "Setup.EXE", "my setup.exe" and a bare ".exe" are refused.
  if (!std::regex_match(file_name.begin(), file_name.end(), file_rule)) return fail(std::string(kBadFileName));
  if (auto shape = update::check_windows_executable(installer); !shape) return fail(shape.error());
  if (context.empty()) return fail("The context tag is empty");

  auto key = read_private_key(private_key_pem);
  if (!key) return fail(key.error());
  const std::string digest = update::sha256_hex(installer);
  const std::string message = update::signed_update_message(context, version, installer.size(), digest);
  const auto signature = sign_message(key.value().get(), message);
  if (!signature) return fail(signature.error());

  // What the shell will do, done once here: a manifest that does not verify
  // is never written.
  const auto public_hex = public_key_hex(key.value().get());
  if (!public_hex) return fail(public_hex.error());
  const std::string signature_text = update::encode_update_signature(signature.value());
  const update::UpdateOffer offer{installer, version, signature_text};
  const update::VerificationSettings settings{installed_version, public_hex.value(), context};
  if (auto verified = update::verify_update(offer, settings); !verified) return fail(verified.error());

  // ordered_json keeps the order of insertion, where the plain json type would sort the keys by
  // name.
  nlohmann::ordered_json manifest;
  manifest["version"] = std::string(version);
  manifest["file"] = std::string(file_name);
  manifest["sha256"] = digest;
  manifest["size"] = installer.size();
  manifest["signature"] = signature_text;
  return manifest.dump(2) + "\n";
}

Result<SignedRelease> sign_release(const SignRequest& request) {
  const auto pem = read_file(request.key);
  if (!pem) return fail(pem.error());
  const auto installer = read_file(request.installer);
  if (!installer) return fail(installer.error());
  const std::string pem_text(pem.value().begin(), pem.value().end());
  // Only the last path component is passed on, so the manifest never carries the folder the
  // installer was read from.
  auto text = manifest_text(pem_text, request.version, request.context, request.installer.filename().string(),
                            installer.value(), request.installed_version);
  if (!text) return fail(text.error());
  const auto manifest = request.out_folder / kManifestFileName;
  if (auto saved = replace_text_file(manifest, text.value()); !saved) return fail(saved.error());
  return SignedRelease{manifest, std::move(text).value()};
}

}  // namespace calvora::release
