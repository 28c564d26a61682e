/*
 * Reads partners joined with their account e-mail and open balance, and writes status and credit
 * limit changes. One shared SELECT feeds two ways out: partner_of and partner_json build a
 * document for a single partner, while partners_reply_text writes the whole list as text directly
 * from the rows. The two must be kept in step, since a field added to one does not appear in the
 * other. The revision query is the cheap test of whether a list already written still holds.
 */
#include "backend/reseller/partner_records.h"
#include "backend/http/json_reader.h"

#include "backend/http/json_text.h"

namespace calvora::reseller {

namespace {

using http::parsed_object;
using db::optional_value;

// The balance is summed once per reseller for the whole list, never per row.
// OPEN_CENTS reads a sale's total from its pricing JSON, in each dialect.
#define CV_PARTNER_SELECT(OPEN_CENTS)                                                                       \
  "SELECT m.user_id, m.role, m.status, m.profile, m.registry, m.language, m.lookup_number, m.lookup_country," \
  " m.discount_bps, m.commission_bps,"                                                                       \
  " m.credit_limit_cents, m.tax_mode, m.created_at, m.updated_at, u.email AS account_email,"                \
  " COALESCE(o.open_cents, 0) AS open_cents"                                                                 \
  " FROM cv_reseller_members m JOIN auth_users u ON u.id = m.user_id"                                       \
  " LEFT JOIN (SELECT reseller_id, SUM(" OPEN_CENTS ") AS open_cents"                                      \
  " FROM cv_reseller_sales WHERE payment_status <> 'received' GROUP BY reseller_id) o ON o.reseller_id = m.user_id"
// Sales already received are left out of the sum: open sales of 12500 and 7500 beside a received
// one of 9000 give open_cents 20000. A reseller with no open sale has no row in the joined sums,
// and COALESCE turns that into 0.
#define CV_SQLITE_OPEN_CENTS "CAST(json_extract(pricing, '$.total_cents') AS INTEGER)"
#define CV_POSTGRES_OPEN_CENTS "CAST(CAST(pricing AS json) ->> 'total_cents' AS NUMERIC)"
// The comparison sorts as true or false, so DESC puts pending first; user_id settles equal
// creation times and keeps the order stable.
#define CV_PARTNER_ORDER " ORDER BY m.status = 'pending' DESC, m.created_at DESC, m.user_id"
#define CV_PARTNER_WHERE " WHERE m.user_id = ?1"

// The first text is for SQLite, the second for PostgreSQL. They differ in how the total is taken
// out of the pricing JSON, so the result columns stay the same for the readers below.
constexpr db::Query kListPartners{"partner_list", CV_PARTNER_SELECT(CV_SQLITE_OPEN_CENTS) CV_PARTNER_ORDER,
                                  CV_PARTNER_SELECT(CV_POSTGRES_OPEN_CENTS) CV_PARTNER_ORDER};
constexpr db::Query kFindPartner{"partner_find", CV_PARTNER_SELECT(CV_SQLITE_OPEN_CENTS) CV_PARTNER_WHERE,
                                 CV_PARTNER_SELECT(CV_POSTGRES_OPEN_CENTS) CV_PARTNER_WHERE};
#undef CV_PARTNER_WHERE
#undef CV_PARTNER_ORDER
#undef CV_POSTGRES_OPEN_CENTS
#undef CV_SQLITE_OPEN_CENTS
#undef CV_PARTNER_SELECT

// A counter whose row does not exist yet reads as 0, so the query gives one row even on empty
// tables.
constexpr db::Query kListRevision{
    "partner_list_revision",
    "SELECT COALESCE((SELECT revision FROM cv_reseller_partner_revision WHERE id = 1), 0) AS members,"
    " COALESCE((SELECT revision FROM cv_reseller_sales_revisions WHERE scope = '*'), 0) AS sales"};

// Matching ?4 against updated_at makes this a compare-and-set: after another decision has moved
// the stamp, no row matches. A null ?3, as a suspension passes, keeps the tax mode already stored.
constexpr db::Query kUpdateStatus{
    "partner_update_status",
    "UPDATE cv_reseller_members SET status = ?2, tax_mode = COALESCE(?3, tax_mode), updated_at = ?5"
    " WHERE user_id = ?1 AND updated_at = ?4"};
constexpr db::Query kUpdateCredit{"partner_update_credit",
                                  "UPDATE cv_reseller_members SET credit_limit_cents = ?2 WHERE user_id = ?1"};

// Needs the columns of the shared SELECT: account_email and open_cents come from its joins, the
// rest is read by member_of.
Partner partner_of(const db::Row& row) {
  Partner partner;
  partner.member = member_of(row);
  partner.account_email = row.text("account_email");
  partner.open_cents = row.integer("open_cents");
  return partner;
}

// Member names, quotes and separators of one record beside its text values.
constexpr std::size_t kPartnerRecordOverhead = 320;

// A stored profile or registry goes out as stored when it is a well-formed object (checked
// without building it), as partner_of reads it; anything else goes out as the empty object it
// reads as.
void append_stored_object(std::string& out, const std::string& text) {
  // Surrounding whitespace is cut and the inside is copied untouched: two spaces, {"a":1} and a
  // newline give start 2 and a length of 8 + 1 - 2 = 7. An array, a bare null, blank text or
  // broken JSON becomes {}, so one bad row cannot spoil the whole reply.
  const auto start = text.find_first_not_of(" \t\r\n");
  if (start != std::string::npos && text[start] == '{' && nlohmann::json::accept(text)) {
    out.append(text, start, text.find_last_not_of(" \t\r\n") + 1 - start);
    return;
  }
  out.append("{}");
}

// Leaves a trailing comma, so something must follow it in the record; append_integer_member does
// the same.
void append_text_member(std::string& out, std::string_view key, const std::string& value) {
  http::append_json_key(out, key);
  http::append_json_string(out, value);
  out.push_back(',');
}

void append_integer_member(std::string& out, std::string_view key, std::int64_t value) {
  http::append_json_key(out, key);
  http::append_json_integer(out, value);
  out.push_back(',');
}

// The members in the order a dumped partner_json puts them (sorted by name).
void append_partner_record(std::string& out, const db::Row& row) {
  out.push_back('{');
  append_text_member(out, "account_email", row.text("account_email"));
  append_integer_member(out, "commission_bps", row.integer("commission_bps"));
  append_text_member(out, "created_at", row.text("created_at"));
  append_integer_member(out, "credit_limit_cents", row.integer("credit_limit_cents"));
  append_integer_member(out, "discount_bps", row.integer("discount_bps"));
  append_text_member(out, "language", row.text("language"));
  append_integer_member(out, "open_cents", row.integer("open_cents"));
  http::append_json_key(out, "profile");
  append_stored_object(out, row.text("profile"));
  out.push_back(',');
  http::append_json_key(out, "registry");
  append_stored_object(out, row.text("registry"));
  out.push_back(',');
  append_text_member(out, "role", row.text("role"));
  append_text_member(out, "status", row.text("status"));
  // A partner without a tax mode gets no tax_mode member at all, rather than a null one.
  if (const auto tax_mode = row.optional_text("tax_mode")) append_text_member(out, "tax_mode", *tax_mode);
  append_text_member(out, "updated_at", row.text("updated_at"));
  // user_id is always present and sorts last, so it is written by hand without the trailing comma
  // and closes the record validly.
  http::append_json_key(out, "user_id");
  http::append_json_string(out, row.text("user_id"));
  out.push_back('}');
}

}  // namespace

PartnerListRevision partner_list_revision(db::Connection& c) {
  const auto row = c.query_one(kListRevision);
  return row ? PartnerListRevision{row->integer("members"), row->integer("sales")} : PartnerListRevision{};
}

std::vector<db::Row> list_partner_rows(db::Connection& c) { return c.query(kListPartners); }

std::string partners_reply_text(const std::vector<db::Row>& rows) {
  std::string body;
  std::size_t size = 32;
  // A reservation to avoid regrowing the string, not a limit: two rows of 500 text bytes reserve
  // 32 + 2 * (500 + 320) = 1672. Escaping may need more, and the string then grows by itself.
  for (const auto& row : rows) size += row.text_size() + kPartnerRecordOverhead;
  body.reserve(size);
  body.append("{\"partners\":[");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) body.push_back(',');
    append_partner_record(body, rows[i]);
  }
  body.append("]}");
  return body;
}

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
  // Starts from member_json and adds what the desk needs on top. A change to member_json therefore
  // changes this record too, and append_partner_record has to follow.
  auto json = member_json(m);
  json["registry"] = m.registry;
  json["account_email"] = partner.account_email;
  json["language"] = m.language;
  json["open_cents"] = partner.open_cents;
  json["created_at"] = m.created_at;
  return json;
}

bool update_partner_status(db::Connection& c, const std::string& user_id, const std::string& status,
                           const std::optional<std::string>& tax_mode, const std::string& expected_updated_at,
                           const std::string& updated_at) {
  // One changed row is success. Zero means the id is unknown or the stamp has moved, and the
  // caller cannot tell which from the result.
  return c.execute(kUpdateStatus, {user_id, status, optional_value(tax_mode), expected_updated_at, updated_at}) == 1;
}

bool update_credit_limit(db::Connection& c, const std::string& user_id, std::int64_t credit_limit_cents) {
  // No stamp is compared here, so false means that no member has this id.
  return c.execute(kUpdateCredit, {user_id, credit_limit_cents}) == 1;
}

}  // namespace calvora::reseller
