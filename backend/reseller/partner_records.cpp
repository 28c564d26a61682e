#include "backend/reseller/partner_records.h"
#include "backend/http/json_reader.h"

namespace calvora::reseller {

namespace {

// The balance is summed once per reseller for the whole list, never per row.
#define CV_PARTNER_SELECT                                                                                   \
  "SELECT m.user_id, m.role, m.status, m.profile, m.registry, m.language, m.discount_bps, m.commission_bps," \
  " m.credit_limit_cents, m.tax_mode, m.created_at, m.updated_at, u.email AS account_email,"                \
  " COALESCE(o.open_cents, 0) AS open_cents"                                                                 \
  " FROM cv_reseller_members m JOIN auth_users u ON u.id = m.user_id"                                       \
  " LEFT JOIN (SELECT reseller_id, SUM(CAST(json_extract(pricing, '$.total_cents') AS INTEGER)) AS open_cents" \
  " FROM cv_reseller_sales WHERE payment_status <> 'received' GROUP BY reseller_id) o ON o.reseller_id = m.user_id"

constexpr db::Query kListPartners{"partner_list", CV_PARTNER_SELECT
                                  " ORDER BY m.status = 'pending' DESC, m.created_at DESC, m.user_id"};
constexpr db::Query kFindPartner{"partner_find", CV_PARTNER_SELECT " WHERE m.user_id = ?1"};
#undef CV_PARTNER_SELECT

constexpr db::Query kUpdateStatus{
    "partner_update_status",
    "UPDATE cv_reseller_members SET status = ?2, tax_mode = COALESCE(?3, tax_mode), updated_at = ?5"
    " WHERE user_id = ?1 AND updated_at = ?4"};
constexpr db::Query kUpdateCredit{"partner_update_credit",
                                  "UPDATE cv_reseller_members SET credit_limit_cents = ?2 WHERE user_id = ?1"};

nlohmann::json parsed_object(const std::string& text) {
  auto value = http::read_json(text);
  return value.is_object() ? value : nlohmann::json::object();
}

Partner partner_of(const db::Row& row) {
  Partner partner;
  auto& m = partner.member;
  m.user_id = row.text("user_id");
  m.role = row.text("role");
  m.status = row.text("status");
  m.profile = parsed_object(row.text("profile"));
  m.registry = parsed_object(row.text("registry"));
  m.language = row.text("language");
  m.discount_bps = row.integer("discount_bps");
  m.commission_bps = row.integer("commission_bps");
  m.credit_limit_cents = row.integer("credit_limit_cents");
  m.tax_mode = row.optional_text("tax_mode");
  m.created_at = row.text("created_at");
  m.updated_at = row.text("updated_at");
  partner.account_email = row.text("account_email");
  partner.open_cents = row.integer("open_cents");
  return partner;
}

db::Value optional_value(const std::optional<std::string>& text) {
  return text ? db::Value(*text) : db::Value(std::monostate{});
}

}  // namespace

nlohmann::json list_partners_json(db::Connection& c) {
  auto list = nlohmann::json::array();
  for (const auto& row : c.query(kListPartners)) list.push_back(partner_json(partner_of(row)));
  return list;
}

std::optional<Partner> find_partner(db::Connection& c, const std::string& user_id) {
  const auto row = c.query_one(kFindPartner, {user_id});
  if (!row) return std::nullopt;
  return partner_of(*row);
}

nlohmann::json partner_json(const Partner& partner) {
  const auto& m = partner.member;
  nlohmann::json json{{"user_id", m.user_id},
                      {"role", m.role},
                      {"status", m.status},
                      {"profile", m.profile},
                      {"registry", m.registry},
                      {"account_email", partner.account_email},
                      {"language", m.language},
                      {"discount_bps", m.discount_bps},
                      {"commission_bps", m.commission_bps},
                      {"credit_limit_cents", m.credit_limit_cents},
                      {"open_cents", partner.open_cents},
                      {"created_at", m.created_at},
                      {"updated_at", m.updated_at}};
  if (m.tax_mode) json["tax_mode"] = *m.tax_mode;
  return json;
}

bool update_partner_status(db::Connection& c, const std::string& user_id, const std::string& status,
                           const std::optional<std::string>& tax_mode, const std::string& expected_updated_at,
                           const std::string& updated_at) {
  return c.execute(kUpdateStatus, {user_id, status, optional_value(tax_mode), expected_updated_at, updated_at}) == 1;
}

bool update_credit_limit(db::Connection& c, const std::string& user_id, std::int64_t credit_limit_cents) {
  return c.execute(kUpdateCredit, {user_id, credit_limit_cents}) == 1;
}

}  // namespace calvora::reseller
