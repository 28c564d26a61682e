#include "tools/release/release_signing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "shell/update/installer_format.h"
#include "shell/update/update_verification.h"
#include "tests/shell/temporary_folder.h"
#include "tests/shell/update_fixtures.h"

namespace calvora::release {
namespace {

using testing::TemporaryFolder;
using testing::tiny_installer;

constexpr std::string_view kContext = "calvora-reseller";

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class ReleaseSigningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto generated = generate_key_pair(folder_.path() / "keys");
    ASSERT_TRUE(generated.ok()) << generated.error();
    pair_ = generated.value();
  }

  SignRequest request_for(std::string file_name, const std::vector<std::uint8_t>& bytes, std::string version) {
    const auto installer = folder_.path() / file_name;
    write_bytes(installer, bytes);
    return SignRequest{pair_.private_key, std::move(version), std::string(kContext), installer, folder_.path(), "1.0.10"};
  }

  TemporaryFolder folder_;
  KeyPair pair_;
};

TEST_F(ReleaseSigningTest, KeygenKeepsThePrivateKeyToItsOwnerAndWritesThePublicText) {
  struct stat info {};
  ASSERT_EQ(stat(pair_.private_key.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(read_text(pair_.private_key).rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
  EXPECT_EQ(pair_.public_key_hex.size(), 130u);
  EXPECT_EQ(pair_.public_key_hex.substr(0, 2), "04");
  EXPECT_EQ(read_text(pair_.public_key), pair_.public_key_hex + "\n");

  const std::string before = read_text(pair_.private_key);
  EXPECT_FALSE(generate_key_pair(folder_.path() / "keys").ok()) << "a second keygen must not replace the key";
  EXPECT_EQ(read_text(pair_.private_key), before);
}

TEST_F(ReleaseSigningTest, TheManifestVerifiesInTheShellWithThePublicKey) {
  const auto installer = tiny_installer("release 1.0.11");
  const auto signed_release = sign_release(request_for("Calvora-Reseller-Setup-1.0.11.exe", installer, " 1.0.11 "));
  ASSERT_TRUE(signed_release.ok()) << signed_release.error();
  EXPECT_EQ(signed_release.value().manifest, folder_.path() / "version.json");
  const auto manifest = nlohmann::json::parse(read_text(signed_release.value().manifest));
  EXPECT_EQ(manifest["version"], "1.0.11");
  EXPECT_EQ(manifest["file"], "Calvora-Reseller-Setup-1.0.11.exe");
  EXPECT_EQ(manifest["sha256"], update::sha256_hex(installer));
  EXPECT_EQ(manifest["size"], installer.size());
  const std::string signature = manifest["signature"];
  EXPECT_EQ(signature.size(), 88u);

  const update::VerificationSettings shell{"1.0.10", pair_.public_key_hex, kContext};
  EXPECT_TRUE(update::verify_update({installer, "1.0.11", signature}, shell).ok());
  const update::VerificationSettings other_context{"1.0.10", pair_.public_key_hex, "calvora-other-ctx"};
  EXPECT_EQ(update::verify_update({installer, "1.0.11", signature}, other_context).error(),
            update::kSignatureMismatch);
}

struct RefusedRelease {
  std::string name;
  std::string file_name;
  std::vector<std::uint8_t> installer;
  std::string version;
  std::string text;
};

class RefusedReleaseTest : public ReleaseSigningTest, public ::testing::WithParamInterface<RefusedRelease> {};

TEST_P(RefusedReleaseTest, IsRefusedWithTheShellsTextAndWritesNoManifest) {
  const auto& c = GetParam();
  const auto result = sign_release(request_for(c.file_name, c.installer, c.version));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), c.text);
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "version.json"));
}

std::vector<std::uint8_t> not_pe() {
  auto bytes = tiny_installer();
  bytes[0x40] = 'N';
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedReleaseTest,
    ::testing::Values(
        RefusedRelease{"two_part_version", "Setup.exe", tiny_installer(), "1.1", std::string(update::kInvalidUpdateVersion)},
        RefusedRelease{"prefixed_version", "Setup.exe", tiny_installer(), "v1.0.11", std::string(update::kInvalidUpdateVersion)},
        RefusedRelease{"not_newer_than_this_build", "Setup.exe", tiny_installer(), "1.0.10", std::string(update::kNotNewer)},
        RefusedRelease{"name_with_a_space", "Calvora Setup.exe", tiny_installer(), "1.0.11", std::string(kBadFileName)},
        RefusedRelease{"upper_case_extension", "Setup.EXE", tiny_installer(), "1.0.11", std::string(kBadFileName)},
        RefusedRelease{"other_extension", "Setup.msi", tiny_installer(), "1.0.11", std::string(kBadFileName)},
        RefusedRelease{"non_ascii_name", "Setup-\xc3\xa9.exe", tiny_installer(), "1.0.11", std::string(kBadFileName)},
        RefusedRelease{"short_file", "Setup.exe", std::vector<std::uint8_t>{'M', 'Z'}, "1.0.11",
                       std::string(update::kNotAWindowsInstaller)},
        RefusedRelease{"no_pe_header", "Setup.exe", not_pe(), "1.0.11", std::string(update::kInvalidInstaller)}),
    [](const auto& info) { return info.param.name; });

TEST_F(ReleaseSigningTest, AKeyThatIsNotAnUpdateKeyIsRefused) {
  auto request = request_for("Setup.exe", tiny_installer(), "1.0.11");
  request.key = pair_.public_key;
  EXPECT_EQ(sign_release(request).error(), "The signing key is not a PEM private key");
}

}  // namespace
}  // namespace calvora::release
