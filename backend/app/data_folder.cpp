/*
 * Prepares the private data folder and keeps the generated secrets in it. prepare_data_folder has
 * to run first on a new installation, because load_or_create_secrets creates its file but not the
 * folder around it. Failures to create, write or validate are reported as DataFolderError with the
 * path in the message.
 */
#include "backend/app/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "backend/crypto/crypto.h"
#include "backend/http/json_reader.h"

namespace calvora::app {

namespace fs = std::filesystem;

namespace {

constexpr auto kFolderMode = fs::perms::owner_all;
constexpr mode_t kSecretFileMode = 0600;
constexpr std::size_t kJwtSecretBytes = 64;
constexpr std::size_t kServiceKeyBytes = 24;
constexpr const char* kSecretsFile = "secrets.json";

// An existing folder is no error, and its mode is still reset to owner-only on every call. Parent
// folders created on the way do not get this mode.
void make_private_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw DataFolderError("cannot create the data folder " + folder.string() + ": " + ec.message());
  fs::permissions(folder, kFolderMode, fs::perm_options::replace, ec);
  if (ec) throw DataFolderError("cannot set the mode of " + folder.string() + ": " + ec.message());
}

}  // namespace

void prepare_data_folder(const fs::path& folder) {
  make_private_folder(folder);
  for (const char* sub : {"outbox", "storage"}) make_private_folder(folder / sub);
  // Creating a real file tests what matters, including a read-only file system, which mode bits do
  // not show. The probe is removed straight away.
  const auto probe = folder / ".write-check";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) {
    throw DataFolderError("the data folder " + folder.string() + " is not writable: " + std::strerror(errno));
  }
  ::close(fd);
  ::unlink(probe.c_str());
}

Secrets load_or_create_secrets(const fs::path& folder) {
  const auto file = folder / kSecretsFile;
  // O_EXCL makes the open itself the test for a first start: an existing file is never truncated,
  // and EEXIST simply leads on to reading it.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, kSecretFileMode);
  if (fd >= 0) {
    const nlohmann::json fresh{{"jwt_secret", crypto::random_hex(kJwtSecretBytes)},
                               {"service_key", "sb_secret_" + crypto::random_hex(kServiceKeyBytes)}};
    const auto text = fresh.dump(2) + "\n";
    // A short write counts as failure. The partial file is then removed, or the next start would
    // find it and call it damaged.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) {
      ::unlink(file.c_str());
      throw DataFolderError("cannot write " + file.string());
    }
  } else if (errno != EEXIST) {
    throw DataFolderError("cannot create " + file.string() + ": " + std::strerror(errno));
  }
  ::chmod(file.c_str(), kSecretFileMode);  // tighten a copy restored with looser bits
  // Fresh secrets are read back as well, so both paths pass through the same validation.
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const auto parsed = http::read_json(text.str());
  if (!parsed.is_object() || !parsed.contains("jwt_secret") || !parsed["jwt_secret"].is_string() ||
      !parsed.contains("service_key") || !parsed["service_key"].is_string()) {
    // Never echo the content: it is secret.
    throw DataFolderError(file.string() + " is damaged; move it away to generate new secrets "
                          "(every session and signed link will end)");
  }
  return Secrets{parsed["jwt_secret"].get<std::string>(), parsed["service_key"].get<std::string>()};
}

fs::path database_file(const fs::path& folder) { return folder / "calvora.sqlite3"; }

}  // namespace calvora::app
