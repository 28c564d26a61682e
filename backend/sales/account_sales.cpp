/*
 * Looks for one sale that names the account on either side; the first match settles it, hence
 * LIMIT 1.
 */
#include "backend/sales/account_sales.h"

namespace calvora::sales {

namespace {

constexpr db::Query kAccountSales{
    "account_sales",
    "SELECT 1 AS found FROM cv_reseller_sales WHERE reseller_id = ?1 OR customer_user_id = ?1 LIMIT 1"};

}  // namespace

bool account_holds_sales(db::Connection& c, const std::string& user_id) {
  return c.query_one(kAccountSales, {user_id}).has_value();
}

}  // namespace calvora::sales
