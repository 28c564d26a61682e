#include "backend/sales/quote.h"

#include <algorithm>

#include "backend/auth/email_address.h"
#include "backend/db/timestamps.h"
#include "backend/http/api_error.h"
#include "backend/product/product_accounts.h"
#include "backend/sales/sales_messages.h"

namespace calvora::sales {

namespace {

// What a quote reads, in one statement: the customer's account by e-mail; the
// reseller's sales this quarter, counted no further than needed (only "at
// least threshold - 1 before this one" matters); the transfers Calvora has not
// confirmed (the credit in use).
// The limit is a subquery: PostgreSQL plans a statement for its parameters' values until a
// plan for any values costs no more, and a LIMIT it knows makes the count look cheaper than one
// it does not, so it would plan this one again for every quote.
constexpr db::Query kQuoteFacts{
    "sales_quote_facts",
    "SELECT (SELECT id FROM auth_users WHERE email = ?1) AS customer_id,"
    " (SELECT COUNT(*) FROM (SELECT 1 FROM cv_reseller_sales WHERE reseller_id = ?2 AND created_at >= ?3"
    " LIMIT (SELECT CAST(?4 AS BIGINT))) AS recent) AS recent,"
    " (SELECT open_cents FROM cv_reseller_sales_totals WHERE scope = ?2) AS open_cents"};
constexpr db::Query kUserByEmail{"sales_user_by_email", "SELECT id FROM auth_users WHERE email = ?1"};

std::int64_t sales_before(const SalesSettings& settings) { return std::max<std::int64_t>(settings.volume_threshold - 1, 0); }

db::Params facts_params(const SalesSettings& settings, const std::string& email, const std::string& reseller_id,
                        std::chrono::system_clock::time_point now) {
  return {email, reseller_id, db::time_text(quarter_start(now)), sales_before(settings)};
}

}  // namespace

void prefetch_quote(db::Connection& c, const SalesService& sales, const std::string& reseller_id,
                    const QuoteInput& input, std::chrono::system_clock::time_point now) {
  const auto email = auth::normalize_email(input.email);
  if (email) c.prefetch(kQuoteFacts, facts_params(sales.settings, *email, reseller_id, now));
}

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
  const auto facts = c.query_one(kQuoteFacts, facts_params(sales.settings, quote.email, member.user_id, now));
  quote.customer_user_id = facts->optional_text("customer_id");
  quote.change = decide_licence(input.kind, input.plan, sales.context->settings.catalog,
                                current_licence(c, quote.customer_user_id), member.user_id, now);
  PricingTerms terms{member.discount_bps, member.commission_bps, member.tax_mode.value_or(std::string()), 0};
  if (facts->integer("recent") >= sales_before(sales.settings)) terms.volume_bonus_bps = sales.settings.volume_bonus_bps;
  quote.pricing = price_sale(quote.change.public_cents, terms);
  quote.open_cents = facts->integer("open_cents");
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
