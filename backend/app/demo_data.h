// Demo data for a fresh data folder: an administrator, an active reseller
// with a dozen sales in every state (in progress; active with the transfer
// awaiting reconciliation, received or disputed; invoices issued), and a
// reseller awaiting review. Passwords are generated and returned once, never
// stored in the clear.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "backend/app/service_container.h"

namespace calvora::app {

inline constexpr std::size_t kDemoSales = 12;

struct DemoAccount {
  std::string role;  // "administrator", "active reseller", "pending reseller"
  std::string email;
  std::string password;
};

// The data folder already holds accounts: nothing was written.
class DemoRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<DemoAccount> fill_demo_data(ServiceContainer& services);

}  // namespace calvora::app
