// The built page for ordinary browsers: GET / (and the e-mailed reset link's
// /reset-password) and the page's files from the page folder, each document
// under the page's content security policy.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "backend/http/message.h"

namespace calvora::app {

// The policy of the page documents: the shell's directives, with 'self' (the
// backend's own origin serves the page) and the backend's HTTP and WebSocket
// origins in connect-src. site_url: "http(s)://HOST[:PORT]".
std::string page_security_policy(const std::string& site_url);

// CALVORA_PAGE_DIR, else page-dist next to the binary or one folder up.
std::optional<std::filesystem::path> find_page_dir(const std::optional<std::filesystem::path>& configured,
                                                   const std::filesystem::path& executable);

class PageFiles {
 public:
  PageFiles(std::optional<std::filesystem::path> root, std::string security_policy);

  // Only GET and HEAD; nullopt for other methods.
  std::optional<http::Response> serve(const http::Request& request) const;

 private:
  std::optional<std::filesystem::path> root_;
  std::string security_policy_;
};

}  // namespace calvora::app
