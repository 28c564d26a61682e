// The Calvora product's own accounts (demo or licence), one per auth user.
// Approval opens a demo; an activation stores a licence, which replaces a demo.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/db/database.h"

namespace calvora::product {

inline constexpr const char* kKindDemo = "demo";
inline constexpr const char* kKindLicence = "licence";
inline constexpr std::chrono::days kDemoLength{30};
inline constexpr std::int64_t kDemoDailyFiles = 1;

struct ProductAccount {
  std::string user_id;
  std::string kind;                  // kKindDemo or kKindLicence
  std::optional<std::string> plan;   // licences only
  std::string expires_at;            // db::time_text format
  std::int64_t daily_files = 0;      // demos only
  std::optional<std::string> reseller_id;  // the member a licence is assigned to
  std::string created_at;
  std::string updated_at;
};

std::optional<ProductAccount> find_product_account(db::Connection& c, const std::string& user_id);

enum class DemoOutcome { created, existing };

// Opens a demo unless the user already holds a product account of any kind
// (a licence, or a demo that was opened before and runs its own course).
DemoOutcome open_demo(db::Connection& c, const std::string& user_id, std::chrono::system_clock::time_point now);

// Stores or replaces the user's licence (a demo gives way to it).
void store_licence(db::Connection& c, const std::string& user_id, const std::string& plan,
                   const std::string& expires_at, const std::string& reseller_id,
                   std::chrono::system_clock::time_point now);

// The `calvora` record of "/me": status "demo", "demo_expired", "licence" or
// "licence_expired"; an empty object when there is no product account.
nlohmann::json product_account_json(const std::optional<ProductAccount>& account,
                                    std::chrono::system_clock::time_point now);

}  // namespace calvora::product
