// The release signature check against fixed vectors (a key and signature
// made once with the openssl tool), so that every build of the shell, on
// every platform and with whichever libcrypto it links, gives the same
// verdicts byte for byte.
#include "shell/update/update_signature.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace calvora::update {
namespace {

// 130 hex digits for 65 bytes: the prefix 04, then X and Y with 32 bytes each.
constexpr std::string_view kKeyUncompressed =
    "04bac37e2b94722f04c2010761fe1a5279394f6c5d4f7d241709314c0b5ffc39a8"
    "9455dd13b28121862c46acfbd347d346e34c420cf00e718eef17dc3db22426be";
// The same X without Y. The prefix 02 says that Y is even, which fits the final "be" of the
// uncompressed key.
constexpr std::string_view kKeyCompressed = "02bac37e2b94722f04c2010761fe1a5279394f6c5d4f7d241709314c0b5ffc39a8";
// Over kMessage, with s and with n - s (both verify: ECDSA has no low-s rule).
constexpr std::string_view kSignature =
    "cFHee2a+WIa/Yx04mekckoPaG4K04tZ7ODxzgDr8zuPo+KpCnWt9gdkTV4abz9mqmEOZh8hK+g/RLQKhA6OO/Q==";
constexpr std::string_view kSignatureHighS =
    "cFHee2a+WIa/Yx04mekckoPaG4K04tZ7ODxzgDr8zuMXB1W8YpSCfybsqHlkMCZVJKNhJd7MpHUijMgh+L+WVA==";
// Differs from kSignature only in the last character before the padding: Q makes the final byte
// 0xFD, A makes it 0xFC.
constexpr std::string_view kSignatureLastBitFlipped =
    "cFHee2a+WIa/Yx04mekckoPaG4K04tZ7ODxzgDr8zuPo+KpCnWt9gdkTV4abz9mqmEOZh8hK+g/RLQKhA6OO/A==";
constexpr std::string_view kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// Four fields joined by line feeds: the context, the version, the installer's size in bytes (3 for
// "abc") and its SHA-256 in lower-case hex. No line feed follows the last field.
const std::string kMessage = std::string("calvora-reseller\n1.0.11\n3\n") + std::string(kAbcSha256);

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(UpdateSignatureVectorsTest, DigestAndSignedMessageAreTheFixedText) {
  EXPECT_EQ(sha256_hex(bytes_of("abc")), kAbcSha256);
  EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The blank before the version and the tab after it must not reach the signed text.
  EXPECT_EQ(signed_update_message("calvora-reseller", " 1.0.11\t", 3, sha256_hex(bytes_of("abc"))), kMessage);
}

TEST(UpdateSignatureVectorsTest, VerdictsOnTheFixedSignature) {
  struct Case {
    std::string_view name;
    std::string_view key;
    std::string_view signature;
    std::string message;
    bool verifies;
  };
  const Case cases[] = {
      {"uncompressed_key", kKeyUncompressed, kSignature, kMessage, true},
      {"compressed_key", kKeyCompressed, kSignature, kMessage, true},
      {"high_s", kKeyUncompressed, kSignatureHighS, kMessage, true},
      {"s_changed", kKeyUncompressed, kSignatureLastBitFlipped, kMessage, false},
      {"message_with_final_line_feed", kKeyUncompressed, kSignature, kMessage + "\n", false},
      {"other_version", kKeyUncompressed, kSignature,
       std::string("calvora-reseller\n1.0.12\n3\n") + std::string(kAbcSha256), false},
  };
  // Key and signature must decode in every case, including those expected to fail, so a false
  // verdict comes from the verification itself. Encoding the signature again must give back the
  // same base64 text.
  for (const auto& c : cases) {
    const auto key = decode_update_key(c.key);
    ASSERT_TRUE(key) << c.name;
    const auto signature = decode_update_signature(c.signature);
    ASSERT_TRUE(signature) << c.name;
    EXPECT_EQ(encode_update_signature(signature.value()), c.signature) << c.name;
    EXPECT_EQ(verify_update_signature(key.value().get(), signature.value(), c.message), c.verifies) << c.name;
  }
}

TEST(UpdateSignatureVectorsTest, KeysThatAreNoPointOnTheCurveAreRefused) {
  std::string off_curve(kKeyUncompressed);
  // Changes Y by one. For a given X only Y and its negative lie on the curve, so the altered pair
  // has the right length and prefix but is no point.
  off_curve.back() = off_curve.back() == 'e' ? 'f' : 'e';
  // Besides the altered point, these are too short, lack the last byte (128 digits), carry one
  // byte too many, start with a prefix that names no point format, or contain characters that are
  // not hex digits.
  const std::string cases[] = {
      "", "00", "04", off_curve, std::string(kKeyUncompressed.substr(0, 128)), std::string(kKeyUncompressed) + "00",
      "05" + std::string(kKeyUncompressed.substr(2)), "zz" + std::string(kKeyUncompressed.substr(2)),
  };
  for (const auto& hex : cases) {
    const auto key = decode_update_key(hex);
    ASSERT_FALSE(key) << hex;
    EXPECT_EQ(key.error(), kInvalidUpdateKey) << hex;
  }
  // Surrounding whitespace and upper-case digits are the same key.
  std::string upper(kKeyUncompressed);
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(decode_update_key(" \t" + upper + "\n"));
}

}  // namespace
}  // namespace calvora::update
