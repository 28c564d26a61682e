// How often sign-in and sign-up may be tried, per address and per client.
#pragma once

#include <chrono>
#include <cstddef>

namespace calvora::auth {

struct AuthLimits {
  std::size_t sign_in_per_address = 10;  // per e-mail address and window
  std::size_t sign_in_per_client = 60;   // per client IP address and window
  std::size_t sign_up_per_address = 5;
  std::size_t sign_up_per_client = 30;
  std::chrono::seconds window{600};
};

}  // namespace calvora::auth
