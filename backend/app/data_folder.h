// The data folder: created with mode 0700, checked for writing, and home of
// the generated secrets (mode 0600, never printed or logged).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace calvora::app {

class DataFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Secrets {
  std::string jwt_secret;   // signs access tokens and storage links
  std::string service_key;  // server-side callers (bearer token with full rights)
};

// Creates the folder (and its outbox/ and storage/ subfolders) if needed. Throws DataFolderError.
void prepare_data_folder(const std::filesystem::path& folder);

// Loads secrets.json, generating it on first start. Throws DataFolderError.
Secrets load_or_create_secrets(const std::filesystem::path& folder);

std::filesystem::path database_file(const std::filesystem::path& folder);

}  // namespace calvora::app
