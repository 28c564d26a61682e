// Signed object links: an HS256 token carrying "<bucket>/<path>" and an
// expiry, in the same form as the hosted service, so links stay compatible.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace calvora::storage {

constexpr std::int64_t kMaxSignedLinkSeconds = 365LL * 24 * 3600;

class SignedLinks {
 public:
  explicit SignedLinks(std::string secret) : secret_(std::move(secret)) {}

  std::string token(std::string_view bucket, std::string_view name, std::int64_t expires_in,
                    std::int64_t now) const;
  bool verify(std::string_view token, std::string_view bucket, std::string_view name, std::int64_t now) const;

  // "/object/sign/<bucket>/<name>?token=…" with the name decoded, relative
  // to /storage/v1: what the client expects as signedURL.
  std::string relative_url(std::string_view bucket, std::string_view name, std::int64_t expires_in) const;
  // The full, encoded link for a server-side caller (e-mails, the download route).
  std::string absolute_url(std::string_view site_url, std::string_view bucket, std::string_view name,
                           std::int64_t expires_in) const;

 private:
  std::string secret_;
};

}  // namespace calvora::storage
