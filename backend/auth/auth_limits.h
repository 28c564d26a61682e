// How often sign-in and sign-up may be tried, per address and per client.
#pragma once

#include <chrono>
#include <cstddef>

namespace calvora::auth {

// Sign-in attempts are counted three ways in each window. Per address and
// client together at the old ceiling: guessing from one place stops there,
// yet the owner signing in from anywhere else is not locked out. Per address
// alone at a ceiling kAddressCeilingFactor times higher: guessing spread over
// many clients stops too, and locking the owner out takes that many clients.
// Per client: one place cannot try many addresses.
inline constexpr std::size_t kAddressCeilingFactor = 20;

struct AuthLimits {
  std::size_t sign_in_per_address_and_client = 10;
  std::size_t sign_in_per_address = kAddressCeilingFactor * 10;
  std::size_t sign_in_per_client = 60;
  std::size_t sign_up_per_address = 5;
  std::size_t sign_up_per_client = 30;
  std::chrono::seconds window{600};
};

}  // namespace calvora::auth
