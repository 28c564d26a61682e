/*
 * Folds changes of single sales into one row of sums per scope and reads them back. add_to_totals
 * upserts a difference, read_totals fetches a scope's row, and summary_json shapes it for the
 * page. No transaction is opened here: the caller's connection decides whether the sums commit
 * together with the sale.
 */
#include "backend/sales/sales_totals.h"

namespace calvora::sales {

namespace {

constexpr db::Query kReadTotals{"sales_read_totals",
                                "SELECT recorded, active, public_cents, net_cents, total_cents, unreconciled, open_cents,"
                                " public_excl_vat_cents FROM cv_reseller_sales_totals WHERE scope = ?1"};
// The first change of a scope becomes its row; later ones are added to it, so a negative delta
// takes away: open_cents 5000 and a delta of -5000 leave 0. Adding inside the statement lets two
// concurrent changes both count.
constexpr db::Query kAddTotals{
    "sales_add_totals",
    "INSERT INTO cv_reseller_sales_totals AS t"
    " (scope, recorded, active, public_cents, net_cents, total_cents, unreconciled, open_cents,"
    " public_excl_vat_cents) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (scope) DO UPDATE SET"
    " recorded = t.recorded + excluded.recorded, active = t.active + excluded.active,"
    " public_cents = t.public_cents + excluded.public_cents, net_cents = t.net_cents + excluded.net_cents,"
    " total_cents = t.total_cents + excluded.total_cents, unreconciled = t.unreconciled + excluded.unreconciled,"
    " open_cents = t.open_cents + excluded.open_cents,"
    " public_excl_vat_cents = t.public_excl_vat_cents + excluded.public_excl_vat_cents"};

}  // namespace

SalesTotals read_totals(db::Connection& c, const std::string& scope) {
  const auto row = c.query_one(kReadTotals, {scope});
  if (!row) return {};
  // Filled by position, in the order SalesTotals declares its fields; all are integers, so a swap
  // would still compile.
  return {row->integer("recorded"),     row->integer("active"),       row->integer("public_cents"),
          row->integer("net_cents"),    row->integer("total_cents"),  row->integer("unreconciled"),
          row->integer("open_cents"),   row->integer("public_excl_vat_cents")};
}

void prefetch_totals(db::Connection& c, const std::string& scope) { c.prefetch(kReadTotals, {scope}); }

void add_to_totals(db::Connection& c, const std::string& reseller_id, const SalesTotals& d) {
  for (const auto& scope : {reseller_id, std::string(kEveryoneScope)}) {
    c.execute(kAddTotals, {scope, d.recorded, d.active, d.public_cents, d.net_cents, d.total_cents, d.unreconciled,
                           d.open_cents, d.public_excl_vat_cents});
  }
}

// The margin is derived here, not stored: 10000 without VAT less 6800 net gives 3200.
nlohmann::json summary_json(const SalesTotals& t) {
  return {{"sales", t.active},
          {"public_cents", t.public_cents},
          {"net_cents", t.net_cents},
          {"margin_cents", t.public_excl_vat_cents - t.net_cents},
          {"calvora_cents", t.total_cents},
          {"unreconciled", t.unreconciled}};
}

}  // namespace calvora::sales
