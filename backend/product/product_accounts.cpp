/*
 * Keeps the single cv_product_accounts row a user may have and turns it into the JSON shown to
 * clients. Every statement runs on the connection the caller passes in, so a write belongs to
 * whatever transaction the caller has open there. The current time is also an argument, which lets
 * one request use the same instant throughout. Expiry is never stored as a state: it is worked out
 * on each read from expires_at.
 */
#include "backend/product/product_accounts.h"

#include "backend/db/timestamps.h"

namespace calvora::product {

namespace {

constexpr db::Query kFindAccount{"product_find_account",
                                 "SELECT user_id, kind, plan, expires_at, daily_files, reseller_id, created_at, updated_at"
                                 " FROM cv_product_accounts WHERE user_id = ?1"};
// The conflict clause makes the check and the insert one statement, so two approvals at the same
// moment cannot both create a row. A user who already has a row, of either kind, keeps it
// unchanged.
constexpr db::Query kInsertDemo{"product_insert_demo",
                                "INSERT INTO cv_product_accounts"
                                " (user_id, kind, expires_at, daily_files, created_at, updated_at)"
                                " VALUES (?1, 'demo', ?2, ?3, ?4, ?4) ON CONFLICT (user_id) DO NOTHING"};
// The update branch leaves out created_at, so a demo turned into a licence keeps its first
// creation time. A renewal overwrites the expiry and adds no time left over from the old one.
constexpr db::Query kStoreLicence{"product_store_licence",
                                  "INSERT INTO cv_product_accounts"
                                  " (user_id, kind, plan, expires_at, daily_files, reseller_id, created_at, updated_at)"
                                  " VALUES (?1, 'licence', ?2, ?3, 0, ?4, ?5, ?5)"
                                  " ON CONFLICT (user_id) DO UPDATE SET kind = 'licence', plan = excluded.plan,"
                                  " expires_at = excluded.expires_at, daily_files = 0,"
                                  " reseller_id = excluded.reseller_id, updated_at = excluded.updated_at"};

}  // namespace

std::optional<ProductAccount> find_product_account(db::Connection& c, const std::string& user_id) {
  const auto row = c.query_one(kFindAccount, {user_id});
  if (!row) return std::nullopt;
  ProductAccount account;
  account.user_id = row->text("user_id");
  account.kind = row->text("kind");
  account.plan = row->optional_text("plan");
  account.expires_at = row->text("expires_at");
  account.daily_files = row->integer("daily_files");
  account.reseller_id = row->optional_text("reseller_id");
  account.created_at = row->text("created_at");
  account.updated_at = row->text("updated_at");
  return account;
}

DemoOutcome open_demo(db::Connection& c, const std::string& user_id, std::chrono::system_clock::time_point now) {
  const auto inserted = c.execute(kInsertDemo, {user_id, db::time_text(now + kDemoLength),
                                                std::int64_t{kDemoDailyFiles}, db::time_text(now)});
  // The row count is the only sign of a conflict: 1 means the demo was inserted, 0 that an account
  // was already there.
  return inserted == 1 ? DemoOutcome::created : DemoOutcome::existing;
}

void store_licence(db::Connection& c, const std::string& user_id, const std::string& plan,
                   const std::string& expires_at, const std::string& reseller_id,
                   std::chrono::system_clock::time_point now) {
  // expires_at is stored as given, so the caller must pass db::time_text format;
  // product_account_json compares it as text.
  c.execute(kStoreLicence, {user_id, plan, expires_at, reseller_id, db::time_text(now)});
}

nlohmann::json product_account_json(const std::optional<ProductAccount>& account,
                                    std::chrono::system_clock::time_point now) {
  if (!account) return nlohmann::json::object();
  // Both timestamps share one fixed-width UTC format, so text order is time order.
  const bool running = account->expires_at > db::time_text(now);
  // An account whose expires_at equals now has already expired, because the comparison is strict.
  nlohmann::json record{{"expires_at", account->expires_at}};
  // Any kind other than a licence is reported as a demo; the table's CHECK admits just these two.
  if (account->kind == kKindLicence) {
    record["status"] = running ? "licence" : "licence_expired";
    if (account->plan) record["plan"] = *account->plan;
  } else {
    record["status"] = running ? "demo" : "demo_expired";
    record["daily_files"] = account->daily_files;
  }
  return record;
}

}  // namespace calvora::product
