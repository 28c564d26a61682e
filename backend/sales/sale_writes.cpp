#include "backend/sales/sale_writes.h"

#include "backend/db/timestamps.h"
#include "backend/sales/sale_record.h"
#include "backend/sales/sales_totals.h"

namespace calvora::sales {

namespace {

constexpr db::Query kInsertSale{
    "sales_insert_sale",
    "INSERT INTO cv_reseller_sales (id, reseller_id, request_digest, first_name, last_name, email, plan, kind,"
    " pricing, public_cents, public_excl_vat_cents, net_cents, total_cents, accepted_at, company_snapshot,"
    " license_payload, licence_basis, transfer_date, transfer_reference, declaration, terms_version, language,"
    " proof_id, created_at, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22,"
    " ?23, ?24, ?24)"};
constexpr db::Query kRecordError{"sales_record_step_error",
                                 "UPDATE cv_reseller_sales SET last_error = ?2, updated_at = ?3"
                                 " WHERE id = ?1 AND status = 'processing'"};

void publish(db::Connection& c, realtime::ChangeBus& changes, const std::string& id, const char* type) {
  const auto row = find_sale(c, id);
  if (!row) return;
  realtime::publish_after_commit(c, changes, "public", kSalesTable, type, sale_json(*row));
}

}  // namespace

void add_sale_row_rules(realtime::RowPolicy& policy) {
  policy.owners_receive(kSalesTable, "UPDATE", kSalesOwnerColumn);
}

void insert_sale(db::Connection& c, realtime::ChangeBus& changes, const NewSale& s) {
  const auto now = db::now_text();
  c.execute(kInsertSale,
            {s.id, s.reseller_id, s.request_digest, s.first_name, s.last_name, s.email, s.plan, s.kind, s.pricing.dump(),
             s.public_cents, s.public_excl_vat_cents, s.net_cents, s.total_cents, s.accepted_at,
             s.company_snapshot.dump(), s.license_payload.dump(), s.licence_basis.dump(), s.transfer_date,
             s.transfer_reference ? db::Value(*s.transfer_reference) : db::Value(std::monostate{}),
             s.declaration.dump(), s.terms_version, s.language, s.proof_id, now});
  SalesTotals delta;
  delta.recorded = 1;
  delta.open_cents = s.total_cents;
  add_to_totals(c, s.reseller_id, delta);
  publish(c, changes, s.id, "INSERT");
}

void publish_sale_update(db::Connection& c, realtime::ChangeBus& changes, const std::string& id) {
  publish(c, changes, id, "UPDATE");
}

void record_step_error(db::Connection& c, realtime::ChangeBus& changes, const std::string& id, const std::string& message) {
  if (c.execute(kRecordError, {id, message, db::now_text()}) == 1) publish_sale_update(c, changes, id);
}

}  // namespace calvora::sales
