#include "backend/sales/quote.h"

#include "backend/auth/email_address.h"
#include "backend/db/timestamps.h"
#include "backend/http/api_error.h"
#include "backend/product/product_accounts.h"
#include "backend/sales/sales_messages.h"
#include "backend/sales/sales_totals.h"

namespace calvora::sales {

namespace {

// Counts no further than needed: only "at least threshold − 1 before this one" matters.
constexpr db::Query kSalesInQuarter{"sales_count_in_quarter",
                                    "SELECT COUNT(*) AS n FROM (SELECT 1 FROM cv_reseller_sales"
                                    " WHERE reseller_id = ?1 AND created_at >= ?2 LIMIT ?3) AS recent"};
constexpr db::Query kUserByEmail{"sales_user_by_email", "SELECT id FROM auth_users WHERE email = ?1"};

bool volume_applies(db::Connection& c, const SalesSettings& settings, const std::string& reseller_id,
                    std::chrono::system_clock::time_point now) {
  const auto before = settings.volume_threshold - 1;
  if (before <= 0) return true;
  const auto row = c.query_one(kSalesInQuarter, {reseller_id, db::time_text(quarter_start(now)), before});
  return row && row->integer("n") >= before;
}

}  // namespace

std::optional<std::string> customer_user_id(db::Connection& c, const std::string& email) {
  const auto row = c.query_one(kUserByEmail, {email});
  if (!row) return std::nullopt;
  return row->text("id");
}

std::optional<CurrentLicence> current_licence(db::Connection& c, const std::optional<std::string>& user_id) {
  if (!user_id) return std::nullopt;
  const auto account = product::find_product_account(c, *user_id);
  if (!account || account->kind != product::kKindLicence) return std::nullopt;
  return CurrentLicence{account->plan.value_or(std::string()), account->expires_at, account->reseller_id};
}

Quote make_quote(db::Connection& c, SalesService& sales, const reseller::Member& member, const QuoteInput& input,
                 std::chrono::system_clock::time_point now) {
  Quote quote;
  const auto normalized = auth::normalize_email(input.email);
  if (!normalized) throw http::ApiError(http::ErrorKind::bad_request, kInvalidCustomerEmail);
  quote.email = *normalized;
  quote.customer_user_id = customer_user_id(c, quote.email);
  quote.change = decide_licence(input.kind, input.plan, sales.context->settings.catalog,
                                current_licence(c, quote.customer_user_id), member.user_id, now);
  PricingTerms terms{member.discount_bps, member.commission_bps, member.tax_mode.value_or(std::string()), 0};
  if (volume_applies(c, sales.settings, member.user_id, now)) terms.volume_bonus_bps = sales.settings.volume_bonus_bps;
  quote.pricing = price_sale(quote.change.public_cents, terms);
  quote.open_cents = open_cents(c, member.user_id);
  quote.limit_cents = member.credit_limit_cents;
  return quote;
}

nlohmann::json quote_json(const Quote& quote) {
  nlohmann::json reply{{"pricing", pricing_json(quote.pricing)},
                       {"credit", {{"open_cents", quote.open_cents}, {"limit_cents", quote.limit_cents}}}};
  if (quote.change.previous) {
    reply["previous"] = quote.change.previous->plan;
    reply["expires_at"] = quote.change.previous->expires_at;
  }
  return reply;
}

bool credit_limit_reached(std::int64_t open, std::int64_t total, std::int64_t limit) {
  return open > 0 && open + total > limit;
}

}  // namespace calvora::sales
