/*
 * Checks how a sale is priced and how a licence change is decided, from tables of inputs with
 * exact expected values. Pricing goes from a public amount in cents with VAT included, to the
 * amount without VAT, to the net after reductions, to a total with any VAT added back. Licence
 * rows run through decide_licence, which either returns an expiry and a public price or throws
 * http::ApiError. The current time is passed in as an argument, so the results don't depend on the
 * day of the run. The last test covers month and quarter arithmetic and the parsing of times.
 */
#include <gtest/gtest.h>

#include "backend/db/timestamps.h"
#include "backend/http/api_error.h"
#include "backend/sales/licence_terms.h"
#include "backend/sales/pricing.h"
#include "backend/sales/sales_messages.h"

namespace calvora::sales {
namespace {

struct PriceCase {
  const char* label;
  std::int64_t public_cents;
  PricingTerms terms;
  // The net is after the volume bonus and before VAT, and the total is net plus VAT: 65000 + 13000
  // = 78000. The volume amount is already out of the net, so it must not be subtracted again.
  std::int64_t net, vat, total, volume_cents, excl_vat;
};

TEST(Pricing, AmountsFollowTheTermsTable) {
  // The 3200 is 32 % of the amount without VAT, so 120000 becomes 100000 and then 68000. The 250
  // comes off what remains, not off the same base: 999 gives 833, less 32 % about 566, less 2.5 %
  // about 552, where 34.5 % at once would leave about 546. The 300 is 3 % of the amount without
  // VAT, so 3000 and not 2040. French VAT of 20 % comes last, on the reduced net.
  const PriceCase cases[] = {
      {"rule with commission", 999, {3200, 250, "export", 0}, 552, 0, 552, 0, 833},
      {"default 68 % of excl. VAT", 120000, {3200, 0, "reverse_charge", 0}, 68000, 0, 68000, 0, 100000},
      {"volume rate brings 65 %", 120000, {3200, 0, "reverse_charge", 300}, 65000, 0, 65000, 3000, 100000},
      {"French VAT on the net", 120000, {3200, 0, "france_vat", 0}, 68000, 13600, 81600, 0, 100000},
      {"French VAT after volume", 120000, {3200, 0, "france_vat", 300}, 65000, 13000, 78000, 3000, 100000},
      {"export carries no VAT", 238800, {3200, 0, "export", 0}, 135320, 0, 135320, 0, 199000},
      {"upgrade charged on the difference", 238800 - 118800, {3200, 0, "france_vat", 0}, 68000, 13600, 81600, 0,
       100000},
      {"free plan", 0, {3200, 0, "france_vat", 300}, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // An upgrade needs no special case here: the caller passes the difference of two public
    // prices, 238800 - 118800 = 120000, and gets the same amounts as a sale at 120000.
    const auto p = price_sale(c.public_cents, c.terms);
    EXPECT_EQ(p.net_cents, c.net) << c.label;
    EXPECT_EQ(p.vat_cents, c.vat) << c.label;
    EXPECT_EQ(p.total_cents, c.total) << c.label;
    EXPECT_EQ(p.volume_cents, c.volume_cents) << c.label;
    EXPECT_EQ(p.public_excl_vat_cents, c.excl_vat) << c.label;
    EXPECT_EQ(p.public_cents, c.public_cents) << c.label;
    // The rate is reported as given even where it yields nothing: the free plan still shows 300
    // beside a volume amount of 0.
    EXPECT_EQ(p.volume_bonus_bps, c.terms.volume_bonus_bps) << c.label;
    // The basis is the same in every row, including export and reverse charge, where the sale
    // itself carries no VAT.
    EXPECT_EQ(p.cap_basis, kCapBasisInclVat) << c.label;
  }
}

// The plan "broken" exists but its price is text, which separates a plan that can't be priced from
// one that isn't listed, such as "gold". The other two prices differ by 120000, the amount
// expected for an upgrade.
nlohmann::ordered_json catalog() {
  nlohmann::ordered_json c;
  c["start"] = {{"name", "Start"}, {"price", 118800}};
  c["pro"] = {{"name", "Pro"}, {"price", 238800}};
  c["broken"] = {{"name", "Broken"}, {"price", "cheap"}};
  return c;
}

// The text must be a time that parse_time accepts, because the result is dereferenced without a
// check.
std::chrono::system_clock::time_point at(const char* text) { return *parse_time(text); }

struct LicenceCase {
  const char* label;
  const char* kind;
  const char* plan;
  // Empty when the customer has no licence yet. Its last value is the owning reseller, which can
  // be empty too and then counts as not one's own.
  std::optional<CurrentLicence> current;
  const char* expected_expiry;   // nullptr: refused
  std::int64_t expected_price;
  const char* expected_error;
};

// Ownership decides which refusal is given: "new" over one's own licence says it exists, but over
// another reseller's it says the customer isn't assigned. A renewal counts from the later of the
// current expiry and now, so paid time isn't lost and lapsed time isn't charged. An upgrade moves
// only the plan and charges the difference.
TEST(LicenceTerms, KindsFollowTheRules) {
  const auto now = at("2026-03-10T12:00:00.000Z");
  const std::string me = "me";
  const LicenceCase cases[] = {
      {"new licence runs 12 months", "new", "start", std::nullopt, "2027-03-10T12:00:00.000Z", 118800, nullptr},
      {"renewal in the future adds to the expiry", "renewal", "start",
       CurrentLicence{"start", "2026-06-01T08:00:00.000Z", me}, "2027-06-01T08:00:00.000Z", 118800, nullptr},
      {"renewal of an expired licence starts today", "renewal", "start",
       CurrentLicence{"start", "2025-06-01T08:00:00.000Z", me}, "2027-03-10T12:00:00.000Z", 118800, nullptr},
      {"upgrade keeps the expiry, price difference", "upgrade", "pro",
       CurrentLicence{"start", "2026-06-01T08:00:00.000Z", me}, "2026-06-01T08:00:00.000Z", 120000, nullptr},
      {"upgrade of an expired licence", "upgrade", "pro", CurrentLicence{"start", "2026-01-01T00:00:00.000Z", me},
       nullptr, 0, kExpiredUpgrade},
      {"upgrade to the same plan", "upgrade", "start", CurrentLicence{"start", "2026-06-01T08:00:00.000Z", me},
       nullptr, 0, kChooseHigherPlan},
      {"downgrade", "upgrade", "start", CurrentLicence{"pro", "2026-06-01T08:00:00.000Z", me}, nullptr, 0,
       kChooseHigherPlan},
      {"renewal to another plan", "renewal", "pro", CurrentLicence{"start", "2026-06-01T08:00:00.000Z", me}, nullptr,
       0, kRenewSamePlan},
      {"new over an existing licence", "new", "start", CurrentLicence{"start", "2026-06-01T08:00:00.000Z", me},
       nullptr, 0, kExistingLicence},
      {"new for another reseller's customer", "new", "start",
       CurrentLicence{"start", "2026-06-01T08:00:00.000Z", "other"}, nullptr, 0, kNotAssigned},
      {"renewal of another reseller's licence", "renewal", "start",
       CurrentLicence{"start", "2026-06-01T08:00:00.000Z", "other"}, nullptr, 0, kOnlyOwnLicences},
      {"licence without reseller", "upgrade", "pro", CurrentLicence{"start", "2026-06-01T08:00:00.000Z", std::nullopt},
       nullptr, 0, kOnlyOwnLicences},
      {"renewal without a licence", "renewal", "start", std::nullopt, nullptr, 0, kOnlyOwnLicences},
      {"unknown plan", "new", "gold", std::nullopt, nullptr, 0, kInvalidLicence},
      {"plan without a price", "new", "broken", std::nullopt, nullptr, 0, kInvalidLicence},
      {"unknown kind", "gift", "start", std::nullopt, nullptr, 0, kInvalidLicence},
      {"current plan gone from the catalogue", "renewal", "start",
       CurrentLicence{"legacy", "2026-06-01T08:00:00.000Z", me}, nullptr, 0, kUnreadableLicence},
      {"current plan unreadable for an upgrade", "upgrade", "pro",
       CurrentLicence{"legacy", "2026-06-01T08:00:00.000Z", me}, nullptr, 0, kUnreadableLicence},
      {"current expiry unreadable", "renewal", "start", CurrentLicence{"start", "soon", me}, nullptr, 0,
       kUnreadableLicence},
  };
  for (const auto& c : cases) {
    if (c.expected_error) {
      try {
        decide_licence(c.kind, c.plan, catalog(), c.current, me, now);
        // Reaching this line means no exception came. The failure is recorded without throwing, so
        // the remaining rows still run.
        ADD_FAILURE() << c.label << ": accepted";
      } catch (const http::ApiError& e) {
        EXPECT_EQ(e.client_message(), c.expected_error) << c.label;
      }
      // A refused row has a null expiry, which must not reach the comparisons below.
      continue;
    }
    // Called outside the try, so an unexpected refusal ends the test as a failure.
    const auto change = decide_licence(c.kind, c.plan, catalog(), c.current, me, now);
    EXPECT_EQ(change.expires_at, c.expected_expiry) << c.label;
    EXPECT_EQ(change.public_cents, c.expected_price) << c.label;
  }
}

// Adding months keeps the time of day and falls back to the last day of a shorter month: 31
// January plus one month is 28 February, and 29 February 2024 plus twelve is 28 February 2025.
TEST(LicenceTerms, CalendarArithmetic) {
  struct Case {
    const char* from;
    int months;
    const char* expected;
  } cases[] = {
      {"2024-02-29T10:00:00.000Z", 12, "2025-02-28T10:00:00.000Z"},
      {"2026-01-31T23:59:59.999Z", 1, "2026-02-28T23:59:59.999Z"},
      {"2026-12-15T00:00:00.000Z", 12, "2027-12-15T00:00:00.000Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(db::time_text(add_months(at(c.from), c.months)), c.expected) << c.from;

  struct Quarter {
    const char* now;
    const char* start;
  } quarters[] = {{"2026-01-01T00:00:00.000Z", "2026-01-01T00:00:00.000Z"},
                  {"2026-03-31T23:59:59.999Z", "2026-01-01T00:00:00.000Z"},
                  {"2026-04-01T00:00:00.000Z", "2026-04-01T00:00:00.000Z"},
                  {"2026-12-15T22:00:00.000Z", "2026-10-01T00:00:00.000Z"}};
  // The rows sit on both sides of a boundary: the last millisecond of March still belongs to the
  // quarter of 1 January, and midnight on 1 April opens the next.
  for (const auto& q : quarters) EXPECT_EQ(db::time_text(quarter_start(at(q.now))), q.start) << q.now;

  // A day that the month lacks is refused rather than rolled over into March, and a date without a
  // time isn't completed with midnight.
  for (const char* bad : {"2026-02-30T00:00:00.000Z", "2026-12-15", "2026-12-15T25:00:00.000Z", ""}) {
    EXPECT_FALSE(parse_time(bad)) << bad;
  }
}

}  // namespace
}  // namespace calvora::sales
