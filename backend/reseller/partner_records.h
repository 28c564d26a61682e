// Reseller companies as the review desk reads and changes them: the whole
// list in one query (with each company's unconfirmed balance), one partner,
// and the two kinds of change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/db/database.h"
#include "backend/reseller/members.h"

namespace calvora::reseller {

// Credit limits an administrator may set, in cents (VAT included).
constexpr std::int64_t kMinCreditLimitCents = 0;
constexpr std::int64_t kMaxCreditLimitCents = 100'000'000;

struct Partner {
  Member member;
  std::string account_email;   // the sign-in address: where the demo and the e-mails go
  std::int64_t open_cents = 0;  // activations whose transfer Calvora has not confirmed yet
};

// Where the list stands: the members and their sign-in addresses
// (cv_reseller_partner_revision) and the sales behind the balances (the sales'
// revision of everyone's scope). Each counter only grows; equal revisions read
// the same list.
struct PartnerListRevision {
  std::int64_t members = 0;
  std::int64_t sales = 0;
  bool operator==(const PartnerListRevision&) const = default;
};
PartnerListRevision partner_list_revision(db::Connection& c);

// Pending companies first, then the newest.
nlohmann::json list_partners_json(db::Connection& c);
// The same list as rows, to be written as text once the transaction is over.
std::vector<db::Row> list_partner_rows(db::Connection& c);
// {"partners":[...]} written straight from the rows, byte for byte what partner_json gives
// for each row dumped, without a document tree per partner.
std::string partners_reply_text(const std::vector<db::Row>& rows);
std::optional<Partner> find_partner(db::Connection& c, const std::string& user_id);

// The partner record of "/partners".
nlohmann::json partner_json(const Partner& partner);

// Both return false when the row changed since `expected_updated_at`.
bool update_partner_status(db::Connection& c, const std::string& user_id, const std::string& status,
                           const std::optional<std::string>& tax_mode, const std::string& expected_updated_at,
                           const std::string& updated_at);
// The limit is commercial terms, not the company's details: it leaves
// updated_at alone, so a decision prepared in the same dialog still holds.
bool update_credit_limit(db::Connection& c, const std::string& user_id, std::int64_t credit_limit_cents);

}  // namespace calvora::reseller
