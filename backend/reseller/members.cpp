/*
 * Maps member rows to Member objects and back, and shapes the JSON that clients see. find_account
 * reads the user, the member row and the session's state in a single query, then hands the row to
 * member_of, which other queries can use too if they select the same columns. The SQL column
 * lists, the positional parameters and member_of must change together when a column is added.
 */
#include "backend/reseller/members.h"
#include "backend/http/json_reader.h"

namespace calvora::reseller {

namespace {

using http::parsed_object;
using db::optional_value;

// The LEFT JOIN keeps a user who has no member row, with every m column null. EXISTS is true only
// for a session that is stored and revoked: a null or unknown id gives 0, so it doesn't count as
// ended.
constexpr db::Query kFindAccount{
    "reseller_find_account",
    "SELECT u.email, u.email_confirmed_at, u.mailbox_unproven, u.user_metadata,"
    " EXISTS (SELECT 1 FROM auth_sessions AS s WHERE s.id = ?2 AND s.revoked_at IS NOT NULL) AS session_ended, m.*"
    " FROM auth_users AS u LEFT JOIN cv_reseller_members AS m ON m.user_id = u.id WHERE u.id = ?1"};
// The same read, every member column but profile and registry.
constexpr db::Query kFindAccountWithoutCompany{
    "reseller_find_account_without_company",
    "SELECT u.email, u.email_confirmed_at, u.mailbox_unproven, u.user_metadata,"
    " EXISTS (SELECT 1 FROM auth_sessions AS s WHERE s.id = ?2 AND s.revoked_at IS NOT NULL) AS session_ended,"
    " m.user_id, m.role, m.status, m.language, m.lookup_number, m.lookup_country, m.discount_bps, m.commission_bps,"
    " m.credit_limit_cents, m.tax_mode, m.created_at, m.updated_at"
    " FROM auth_users AS u LEFT JOIN cv_reseller_members AS m ON m.user_id = u.id WHERE u.id = ?1"};
constexpr db::Query kInsertMember{
    "reseller_insert_member",
    "INSERT INTO cv_reseller_members (user_id, role, status, profile, registry, language, lookup_number,"
    " lookup_country, discount_bps, commission_bps, credit_limit_cents, tax_mode, created_at, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)"};
// Writes just these three columns, so the discount, commission and credit limit can't be altered
// through a profile change.
constexpr db::Query kUpdateProfile{
    "reseller_update_profile",
    "UPDATE cv_reseller_members SET profile = ?2, status = ?3, updated_at = ?4 WHERE user_id = ?1"};

}  // namespace

std::optional<Account> find_account(db::Connection& c, const std::string& user_id,
                                    const std::optional<std::string>& session_id, MemberDetail detail) {
  // The query and the detail passed to member_of below must agree, as the shorter query has no
  // profile or registry column to read.
  const auto& query = detail == MemberDetail::full ? kFindAccount : kFindAccountWithoutCompany;
  const auto row = c.query_one(query, {user_id, optional_value(session_id)});
  if (!row) return std::nullopt;
  // mailbox_unproven is stored as the negative and flipped here: 0 means proven.
  Account account{{row->text("email"), !row->is_null("email_confirmed_at"), row->integer("mailbox_unproven") == 0,
                   parsed_object(row->text("user_metadata"))},
                  std::nullopt, row->integer("session_ended") != 0};
  // user_id comes from the member table, so null here means the join found no row.
  if (!row->is_null("user_id")) account.member = member_of(*row, detail);
  return account;
}

Member member_of(const db::Row& row, MemberDetail detail) {
  Member member;
  member.user_id = row.text("user_id");
  member.role = row.text("role");
  member.status = row.text("status");
  // When skipped, both fields keep the empty objects Member starts with. Such a member must not go
  // to update_member_profile, which would overwrite the stored profile with {}.
  if (detail == MemberDetail::full) {
    member.profile = parsed_object(row.text("profile"));
    member.registry = parsed_object(row.text("registry"));
  }
  member.language = row.text("language");
  member.lookup_number = row.text("lookup_number");
  member.lookup_country = row.text("lookup_country");
  member.discount_bps = row.integer("discount_bps");
  member.commission_bps = row.integer("commission_bps");
  member.credit_limit_cents = row.integer("credit_limit_cents");
  member.tax_mode = row.optional_text("tax_mode");
  member.created_at = row.text("created_at");
  member.updated_at = row.text("updated_at");
  return member;
}

void insert_member(db::Connection& c, const Member& m) {
  // Values are matched to ?1 to ?14 by position alone. The two JSON fields are stored as text,
  // which member_of parses again.
  c.execute(kInsertMember, {m.user_id, m.role, m.status, m.profile.dump(), m.registry.dump(), m.language,
                            m.lookup_number, m.lookup_country, m.discount_bps, m.commission_bps,
                            m.credit_limit_cents, optional_value(m.tax_mode), m.created_at, m.updated_at});
}

void update_member_profile(db::Connection& c, const Member& m) {
  // ?1 is the key; a user without a row matches nothing and no row is created.
  c.execute(kUpdateProfile, {m.user_id, m.profile.dump(), m.status, m.updated_at});
}

// The registry record, language, lookup fields and created_at are left out of what the client
// sees.
nlohmann::json member_json(const Member& m) {
  nlohmann::json json{{"user_id", m.user_id},
                      {"role", m.role},
                      {"status", m.status},
                      {"profile", m.profile},
                      {"discount_bps", m.discount_bps},
                      {"commission_bps", m.commission_bps},
                      {"credit_limit_cents", m.credit_limit_cents},
                      {"updated_at", m.updated_at}};
  // The key is absent when no tax mode is set, rather than null.
  if (m.tax_mode) json["tax_mode"] = *m.tax_mode;
  return json;
}

// Built without a database row, so it has no credit_limit_cents or updated_at, and the zero terms
// are placeholders.
nlohmann::json administrator_member_json(const std::string& user_id) {
  return {{"user_id", user_id}, {"role", kRoleAdmin}, {"status", kStatusActive},
          {"profile", nlohmann::json::object()}, {"discount_bps", 0}, {"commission_bps", 0}};
}

}  // namespace calvora::reseller
