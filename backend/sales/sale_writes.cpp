/*
 * Writes a sale row's moves from recorded through licensed, numbered and invoiced to done, and its
 * payment review afterwards. Each step's UPDATE matches only the step before it, so the functions
 * have to be called in that order. insert_sale, finish_sale and change_payment_status also add a
 * delta to the reseller's running totals, so row and totals agree only if the caller runs both in
 * one transaction. After a write the row is read again and handed over for publication once that
 * transaction commits.
 */
#include "backend/sales/sale_writes.h"

#include <cstdio>
#include <stdexcept>

#include "backend/db/timestamps.h"
#include "backend/reseller/notifications.h"
#include "backend/sales/sale_record.h"
#include "backend/sales/sales_totals.h"

namespace calvora::sales {

namespace {

// step, status and payment_status are not listed, so a new row takes the table's defaults for
// them. ?24 is bound once and used twice, so created_at and updated_at start out equal. The values
// in insert_sale must keep this column order.
constexpr db::Query kInsertSale{
    "sales_insert_sale",
    "INSERT INTO cv_reseller_sales (id, reseller_id, request_digest, first_name, last_name, email, plan, kind,"
    " pricing, public_cents, public_excl_vat_cents, net_cents, total_cents, accepted_at, company_snapshot,"
    " license_payload, licence_basis, transfer_date, transfer_reference, declaration, terms_version, language,"
    " proof_id, created_at, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22,"
    " ?23, ?24, ?24)"};
constexpr db::Query kSetLicensed{"sales_set_licensed",
                                 "UPDATE cv_reseller_sales SET step = 'licensed', customer_user_id = ?2,"
                                 " credential_until = ?3, last_error = NULL, updated_at = ?4"
                                 " WHERE id = ?1 AND step = 'recorded'"};
// The first draw of a year inserts 1; later draws hit the conflict on year and add one. Drawing
// and reading the number is a single statement, and because the counter is an ordinary row,
// rolling back the transaction also takes back the number.
constexpr db::Query kNextInvoiceNumber{"sales_next_invoice_number",
                                       "INSERT INTO cv_invoice_sequences (year, last_number) VALUES (?1, 1)"
                                       " ON CONFLICT (year) DO UPDATE SET last_number = cv_invoice_sequences.last_number + 1"
                                       " RETURNING last_number"};
// invoice_date is the first ten characters of the same time that goes into updated_at, so the two
// cannot name different days.
constexpr db::Query kSetNumbered{"sales_set_numbered",
                                 "UPDATE cv_reseller_sales SET step = 'numbered', invoice_no = ?2, last_error = NULL,"
                                 " updated_at = ?3, invoice_date = substr(?3, 1, 10) WHERE id = ?1 AND step = 'licensed'"};
constexpr db::Query kSetInvoiced{"sales_set_invoiced",
                                 "UPDATE cv_reseller_sales SET step = 'invoiced', invoice_object = ?2,"
                                 " last_error = NULL, updated_at = ?3 WHERE id = ?1 AND step = 'numbered'"};
// Sets step and status together. Once status is 'active', kRecordError no longer matches the row
// and the payment review accepts it.
constexpr db::Query kSetDone{"sales_set_done",
                             "UPDATE cv_reseller_sales SET step = 'done', status = 'active', activated_at = ?2,"
                             " team_mail_id = ?3, last_error = NULL, updated_at = ?2"
                             " WHERE id = ?1 AND step = 'invoiced'"};
constexpr db::Query kSaleAmounts{"sales_sale_amounts",
                                 "SELECT public_cents, public_excl_vat_cents, net_cents, total_cents"
                                 " FROM cv_reseller_sales WHERE id = ?1"};
constexpr db::Query kPaymentFacts{"sales_payment_facts",
                                  "SELECT reseller_id, status, payment_status, total_cents FROM cv_reseller_sales"
                                  " WHERE id = ?1"};
constexpr db::Query kSetPayment{"sales_set_payment",
                                "UPDATE cv_reseller_sales SET payment_status = ?2, updated_at = ?3 WHERE id = ?1"};
// The status condition keeps a late failure report from putting an error on a finished sale, whose
// last_error kSetDone has cleared.
constexpr db::Query kRecordError{"sales_record_step_error",
                                 "UPDATE cv_reseller_sales SET last_error = ?2, updated_at = ?3"
                                 " WHERE id = ?1 AND status = 'processing'"};

// Call it after the write: the row is read on the same connection at this point, so the record
// carries the new values. An id without a row publishes nothing.
void publish(db::Connection& c, realtime::ChangeBus& changes, const std::string& id, const char* type) {
  const auto row = find_sale(c, id);
  if (!row) return;
  realtime::publish_after_commit(c, changes, "public", kSalesTable, type, sale_json(*row));
}

}  // namespace

std::string invoice_number(int year, std::int64_t number) {
  // The widths are minimums: 42 prints as 000042, while 1234567 prints in full. With a four-digit
  // year, 32 bytes hold any 64-bit number.
  char text[32];
  std::snprintf(text, sizeof text, "CV-%04d-%06lld", year, static_cast<long long>(number));
  return text;
}

void add_sale_row_rules(realtime::RowPolicy& policy) {
  policy.owners_receive(kSalesTable, "UPDATE", kSalesOwnerColumn);
}

void insert_sale(db::Connection& c, realtime::ChangeBus& changes, const NewSale& s, const std::string& now) {
  c.execute(kInsertSale,
            {s.id, s.reseller_id, s.request_digest, s.first_name, s.last_name, s.email, s.plan, s.kind, s.pricing.dump(),
             s.public_cents, s.public_excl_vat_cents, s.net_cents, s.total_cents, s.accepted_at,
             s.company_snapshot.dump(), s.license_payload.dump(), s.licence_basis.dump(), s.transfer_date,
             s.transfer_reference ? db::Value(*s.transfer_reference) : db::Value(std::monostate{}),
             s.declaration.dump(), s.terms_version, s.language, s.proof_id, now});
  // A new sale counts as recorded with its whole total open. The active count and the revenue sums
  // wait for finish_sale, and the open amount stays until the payment is marked received.
  SalesTotals delta;
  delta.recorded = 1;
  delta.open_cents = s.total_cents;
  add_to_totals(c, s.reseller_id, delta);
  publish(c, changes, s.id, "INSERT");
}

void publish_sale_update(db::Connection& c, realtime::ChangeBus& changes, const std::string& id) {
  publish(c, changes, id, "UPDATE");
}

void set_sale_licensed(db::Connection& c, realtime::ChangeBus& changes, const std::string& id,
                       const std::optional<std::string>& customer_user_id,
                       const std::optional<std::string>& credential_until, const std::string& now) {
  // An absent value is bound as NULL, which keeps it apart from empty text; optional_member then
  // leaves credential_until out of the record.
  const auto nullable = [](const std::optional<std::string>& text) {
    return text ? db::Value(*text) : db::Value(std::monostate{});
  };
  c.execute(kSetLicensed, {id, nullable(customer_user_id), nullable(credential_until), now});
  publish_sale_update(c, changes, id);
}

std::string number_sale(db::Connection& c, realtime::ChangeBus& changes, const std::string& id,
                        std::chrono::system_clock::time_point now) {
  // The year is taken in UTC, whatever the server's time zone: 23:30 UTC on 31 December 2026 still
  // draws from the 2026 sequence, even where local clocks already show 2027.
  const int year = static_cast<int>(std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(now)}.year());
  const auto next = c.query_one(kNextInvoiceNumber, {std::int64_t{year}});
  if (!next) throw std::runtime_error("the invoice sequence did not answer");
  auto number = invoice_number(year, next->integer("last_number"));
  c.execute(kSetNumbered, {id, number, db::time_text(now)});
  publish_sale_update(c, changes, id);
  return number;
}

void set_sale_invoiced(db::Connection& c, realtime::ChangeBus& changes, const std::string& id,
                       const std::string& invoice_object, const std::string& now) {
  // Only a row that really moved is published, so a repeated call, which finds the step already
  // past 'numbered', sends nothing.
  if (c.execute(kSetInvoiced, {id, invoice_object, now}) == 1) publish_sale_update(c, changes, id);
}

void finish_sale(db::Connection& c, realtime::ChangeBus& changes, const std::string& id,
                 const std::optional<std::string>& team_mail_id, const std::string& now) {
  // The amounts come from the stored row, so the totals add up what insert_sale recorded and not a
  // fresh quote. Reading them first also makes a missing sale throw before anything is written.
  const auto amounts = c.query_one(kSaleAmounts, {id});
  if (!amounts) throw std::runtime_error("sale " + id + " vanished while it was finished");
  c.execute(kSetDone, {id, now, team_mail_id ? db::Value(*team_mail_id) : db::Value(std::monostate{})});
  // recorded and open_cents are left alone, because insert_sale has already counted them.
  // unreconciled goes up by one here and comes down when the payment is marked received.
  SalesTotals delta;
  delta.active = 1;
  delta.public_cents = amounts->integer("public_cents");
  delta.public_excl_vat_cents = amounts->integer("public_excl_vat_cents");
  delta.net_cents = amounts->integer("net_cents");
  delta.total_cents = amounts->integer("total_cents");
  delta.unreconciled = 1;
  // Read after kSetDone, so the record shows the finished sale. A snapshot without legal_name
  // gives the notification an empty company.
  const auto sale = sale_json(*find_sale(c, id));
  add_to_totals(c, sale["reseller_id"], delta);
  reseller::record_notification(c, changes, reseller::kKindActivation,
                                {{"company", sale["company_snapshot"].value("legal_name", std::string())},
                                 {"email", sale["email"]},
                                 {"invoice", sale["invoice_no"]},
                                 {"plan", sale["plan"]}});
  publish_sale_update(c, changes, id);
}

std::optional<PaymentFacts> payment_facts(db::Connection& c, const std::string& id) {
  const auto row = c.query_one(kPaymentFacts, {id});
  if (!row) return std::nullopt;
  return PaymentFacts{row->text("reseller_id"), row->text("status"), row->text("payment_status"),
                      row->integer("total_cents")};
}

void change_payment_status(db::Connection& c, realtime::ChangeBus& changes, const std::string& id,
                           const PaymentFacts& facts, const std::string& payment_status, const std::string& now) {
  // Repeating the current status ends here, so the totals cannot move twice for one decision.
  // facts must therefore be the row's state in this same transaction, since the sign below is
  // worked out from it.
  if (facts.payment_status == payment_status) return;
  c.execute(kSetPayment, {id, payment_status, now});
  // With a total of 11900, proof_received to received gives -1 and open_cents falls by 11900;
  // received to disputed gives 1 and adds it back; proof_received to disputed gives 0 and leaves
  // the totals alone.
  const int sign = payment_status == kPaymentReceived ? -1 : facts.payment_status == kPaymentReceived ? 1 : 0;
  if (sign != 0) {
    SalesTotals delta;
    delta.unreconciled = sign;
    delta.open_cents = sign * facts.total_cents;
    add_to_totals(c, facts.reseller_id, delta);
  }
  publish_sale_update(c, changes, id);
}

void record_step_error(db::Connection& c, realtime::ChangeBus& changes, const std::string& id, const std::string& message,
                       const std::string& now) {
  if (c.execute(kRecordError, {id, message, now}) == 1) publish_sale_update(c, changes, id);
}

}  // namespace calvora::sales
