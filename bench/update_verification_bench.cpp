// Verification of a 100 MiB installer as the shell does it (version, installer
// shape, key, signature form, SHA-256 and the signature over the message),
// beside `openssl dgst -sha256` of the same bytes from a file, in one run.
// Prints the best of several rounds of each, in milliseconds, and the ratio.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/update/update_signature.h"
#include "shell/update/update_verification.h"

extern char** environ;

namespace {

constexpr std::size_t kInstallerBytes = 100u << 20;
constexpr int kRounds = 5;
// Goes into both the signed message and the verification settings; the two must agree for the
// signature to match.
constexpr std::string_view kContext = "calvora-reseller";

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Fills the buffer with a repeatable pattern, then overwrites the few bytes that mark a Windows
// executable: "MZ" at the start, and at 0x3C a little-endian offset (80 00 00 00, that is 128)
// pointing to "PE" and two zero bytes.
std::vector<std::uint8_t> installer() {
  std::vector<std::uint8_t> bytes(kInstallerBytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + 7) % 251);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3C] = 0x80;
  bytes[0x3D] = bytes[0x3E] = bytes[0x3F] = 0;
  bytes[0x80] = 'P';
  bytes[0x81] = 'E';
  bytes[0x82] = bytes[0x83] = 0;
  return bytes;
}

struct Signed {
  std::string public_hex;
  std::string signature;
};

// Makes a new P-256 key on each call, signs the update message with it and returns the public key
// and signature as text. The private key is freed before returning, so a changed body or version
// needs another call and a new public key.
Signed sign(const std::vector<std::uint8_t>& body, std::string_view version) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  // Room for an uncompressed P-256 point: one form byte, then 32 bytes each for x and y, which
  // become 130 hex digits.
  unsigned char point[65];
  std::size_t length = 0;
  EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point, sizeof point, &length);
  Signed out;
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < length; ++i) (out.public_hex += kHex[point[i] >> 4]) += kHex[point[i] & 0x0f];
  const std::string message =
      calvora::update::signed_update_message(kContext, version, body.size(), calvora::update::sha256_hex(body));
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // EVP_PKEY_get_size gives the largest possible DER signature; EVP_DigestSign then lowers
  // der_length to the real size, which the parser below needs.
  std::vector<unsigned char> der(EVP_PKEY_get_size(key));
  std::size_t der_length = der.size();
  EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key);
  EVP_DigestSign(context, der.data(), &der_length, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  const unsigned char* cursor = der.data();
  ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der_length));
  calvora::update::FixedSignature fixed{};
  // DER drops leading zeros, so r and s vary in length. Padding on the left to 32 bytes keeps r in
  // the first half and s in the second.
  BN_bn2binpad(ECDSA_SIG_get0_r(signature), fixed.data(), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(signature), fixed.data() + 32, 32);
  out.signature = calvora::update::encode_update_signature(fixed);
  // The get0 calls lend pointers owned by the signature, so it is freed only after both numbers
  // are copied out.
  ECDSA_SIG_free(signature);
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return out;
}

// Times a whole child process, so start-up and reading the file count as well as hashing. Returns
// -1 when the process cannot be started or does not exit with status 0.
double openssl_dgst_ms(const std::string& file) {
  std::vector<char*> argv{const_cast<char*>("openssl"), const_cast<char*>("dgst"), const_cast<char*>("-sha256"),
                          const_cast<char*>(file.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", 0, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = ms_since(start);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

}  // namespace

int main() {
  const auto body = installer();
  const auto release = sign(body, "1.0.11");
  // The process id in the name keeps two simultaneous runs from sharing a file.
  const auto file = std::filesystem::temp_directory_path() / ("calvora-verify-bench-" + std::to_string(getpid()));
  // The temporary stream closes at the end of this statement, so the data is flushed before
  // openssl opens the file.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(body.data()), body.size());

  const calvora::update::VerificationSettings settings{"1.0.10", release.public_hex, kContext};
  const calvora::update::UpdateOffer offer{body, "1.0.11", release.signature};
  double verify_best = 1e18, dgst_best = 1e18;
  bool ok = true;
  // Both measurements alternate within a round, so a slow spell on the machine tends to touch
  // both; keeping the minimum then discards the disturbed rounds.
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    // After a failure the && skips verification and the measured time is close to zero; ok stays
    // false, so that figure is never printed.
    ok = ok && calvora::update::verify_update(offer, settings).ok();
    verify_best = std::min(verify_best, ms_since(start));
    const double dgst = openssl_dgst_ms(file.string());
    // A result of -1 would win the minimum, so it must also mark the run as failed.
    if (dgst < 0) ok = false;
    dgst_best = std::min(dgst_best, dgst);
  }
  std::filesystem::remove(file);
  if (!ok) {
    std::fprintf(stderr, "update verification bench: a round failed\n");
    return 1;
  }
  std::printf("%.1f %.1f\n", verify_best, dgst_best);
  return 0;
}
