// The quote: what this customer and licence cost this reseller now, checked
// against the customer's current licence. POST /quote answers it and the
// activation recomputes it to check the transferred amount.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/db/database.h"
#include "backend/reseller/members.h"
#include "backend/sales/licence_terms.h"
#include "backend/sales/pricing.h"
#include "backend/sales/sales_service.h"

namespace calvora::sales {

struct Quote {
  std::string email;                            // normalised
  std::optional<std::string> customer_user_id;  // the auth user, when the account exists
  LicenceChange change;
  Pricing pricing;
  std::int64_t open_cents = 0;
  std::int64_t limit_cents = 0;
};

// What a quote is asked for: the customer and the licence, as sent.
struct QuoteInput {
  std::string email;
  std::string kind;
  std::string plan;
};

// Inside the caller's transaction, for the selling member. Throws
// http::ApiError with the page's message when the e-mail, the licence choice
// or the customer is refused.
Quote make_quote(db::Connection& c, SalesService& sales, const reseller::Member& member, const QuoteInput& input,
                 std::chrono::system_clock::time_point now);
// Announces make_quote's read for this reseller, input and time before the
// access checks, so that it travels with theirs (nothing when the e-mail is
// refused).
void prefetch_quote(db::Connection& c, const SalesService& sales, const std::string& reseller_id,
                    const QuoteInput& input, std::chrono::system_clock::time_point now);

// The licence the customer holds now, when it is a licence (a demo is none).
std::optional<CurrentLicence> current_licence(db::Connection& c, const std::optional<std::string>& customer_user_id);
std::optional<std::string> customer_user_id(db::Connection& c, const std::string& email);

// The quote record of POST "/quote".
nlohmann::json quote_json(const Quote& quote);

// The credit rule of the page: held back only when something is open.
bool credit_limit_reached(std::int64_t open_cents, std::int64_t total_cents, std::int64_t limit_cents);

}  // namespace calvora::sales
