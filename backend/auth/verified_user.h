// The caller behind a verified access token, as handlers see it.
#pragma once

#include <cstdint>
#include <string>

namespace calvora::auth {

struct VerifiedUser {
  std::string id;
  std::string email;
  std::string session_id;
  bool is_admin = false;  // app_metadata.calvora_role == "administrator"
  std::int64_t expires_at = 0;
};

}  // namespace calvora::auth
