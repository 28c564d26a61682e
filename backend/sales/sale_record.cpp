/*
 * Turns a selected sale row into its JSON record, as text or as a document. Both forms share one
 * writer, since sale_json parses what append_sale_record wrote, so their members cannot drift
 * apart. Columns are read by name, so the row must come from a query that selects kSaleColumns, as
 * find_sale's does. Stored JSON columns are pasted in unparsed and rely on the checks in that
 * column list.
 */
#include "backend/sales/sale_record.h"

#include <stdexcept>

#include "backend/http/json_reader.h"
#include "backend/http/json_text.h"

namespace calvora::sales {

namespace {

using http::append_json_key;
using http::append_json_string;

// Must stay above kFindSale, which is built from it: statics in one file are initialised in the
// order they are defined.
const std::string kFindSaleSql = "SELECT " + std::string(kSaleColumns) + " FROM cv_reseller_sales WHERE id = ?1";
const db::Query kFindSale{"sales_find_sale", kFindSaleSql};

// The column as a JSON string; a page copies thousands of them, so stored text is not copied first.
void append_column(std::string& out, const db::Row& row, std::string_view column) {
  const auto& value = row.value(column);
  // Stored text is escaped straight from the row; any other type goes through row.text, so the
  // member is a JSON string either way.
  if (const auto* text = std::get_if<std::string>(&value)) append_json_string(out, *text);
  else append_json_string(out, row.text(column));
}

void text_member(std::string& out, const db::Row& row, std::string_view column) {
  append_json_key(out, column);
  append_column(out, row, column);
  // The trailing comma needs no special case, because "transfer" is always written after the last
  // of these members.
  out.push_back(',');
}

// Absent from the record when NULL.
void optional_member(std::string& out, const db::Row& row, std::string_view column) {
  if (row.is_null(column)) return;
  text_member(out, row, column);
}

// Stored JSON columns are copied as they are: the sale queries check them (kSaleColumns).
void object_member(std::string& out, const db::Row& row, std::string_view column) {
  append_json_key(out, column);
  const auto* text = std::get_if<std::string>(&row.value(column));
  // An empty or non-text value becomes {}, since a key with nothing after it would break the whole
  // record.
  if (text && !text->empty()) out.append(*text);
  else out.append("{}");
  out.push_back(',');
}

}  // namespace

// Members in name order, as nlohmann writes an object.
void append_sale_record(std::string& out, const db::Row& row) {
  out.push_back('{');
  text_member(out, row, "accepted_at");
  optional_member(out, row, "activated_at");
  object_member(out, row, "company_snapshot");
  text_member(out, row, "created_at");
  optional_member(out, row, "credential_until");
  object_member(out, row, "declaration");
  text_member(out, row, "email");
  text_member(out, row, "first_name");
  text_member(out, row, "id");
  text_member(out, row, "invoice_no");
  text_member(out, row, "kind");
  optional_member(out, row, "last_error");
  text_member(out, row, "last_name");
  object_member(out, row, "license_payload");
  text_member(out, row, "payment_status");
  text_member(out, row, "plan");
  object_member(out, row, "pricing");
  text_member(out, row, "proof_id");
  text_member(out, row, "reseller_id");
  text_member(out, row, "status");
  // Written even without a reference, so it can end the record: {"date":"…"} or
  // {"date":"…","reference":"…"}. The last two braces close this object and then the record.
  append_json_key(out, "transfer");
  out.push_back('{');
  append_json_key(out, "date");
  append_column(out, row, "transfer_date");
  if (!row.is_null("transfer_reference")) {
    out.push_back(',');
    append_json_key(out, "reference");
    append_column(out, row, "transfer_reference");
  }
  out.append("}}");
}

nlohmann::json sale_json(const db::Row& row) {
  std::string text;
  append_sale_record(text, row);
  auto value = http::read_json(text);
  // The error names the sale's id, so that the damaged row can be found.
  if (value.is_discarded()) throw std::runtime_error("a stored sale does not read as JSON: " + row.text("id"));
  return value;
}

std::optional<db::Row> find_sale(db::Connection& c, const std::string& id) { return c.query_one(kFindSale, {id}); }

}  // namespace calvora::sales
