/*
 * Answers a GET for one sale's invoice with the PDF bytes. A first transaction checks the caller
 * and copies out what the reply needs; storage is read only after it has ended. When no path is
 * recorded or its object is gone, the PDF is stored anew from that copy, a second transaction
 * records the path, and the bytes are read back before the reply is built.
 */
#include "backend/sales/invoice_routes.h"

#include <cstdio>

#include "backend/http/api_error.h"
#include "backend/sales/invoice_issue.h"
#include "backend/sales/sale_record.h"
#include "backend/sales/sales_access.h"
#include "backend/sales/sales_messages.h"
#include "backend/storage/inert_object.h"

namespace calvora::sales {

namespace {

// 32 hexadecimal digits and four hyphens.
constexpr std::size_t kSaleIdLength = 36;
constexpr const char* kInvalidSaleReference = "Invalid sale reference.";
constexpr const char* kPdfType = "application/pdf";

constexpr db::Query kInvoiceOfSale{"sales_invoice_of_sale",
                                   "SELECT reseller_id, status, invoice_no, invoice_object, language, invoice_date"
                                   " FROM cv_reseller_sales WHERE id = ?1"};
// Only fills a path that is missing: a path the activation recorded stays as it is.
constexpr db::Query kRecordInvoiceObject{"sales_record_invoice_object",
                                         "UPDATE cv_reseller_sales SET invoice_object = ?2"
                                         " WHERE id = ?1 AND invoice_object IS NULL"};

using functions::FunctionRequest;

// Copied out of the row so that it outlives the transaction; `object_path` is empty while the sale
// has no recorded path.
struct IssuedInvoice {
  std::string invoice_no;
  std::optional<std::string> object_path;
  nlohmann::json record;  // the sale, for drawing the invoice again
};

// The caller is looked up before the sale, so a caller whom `sales_reader` refuses learns nothing
// about the id.
IssuedInvoice issued_invoice(db::Connection& c, const FunctionRequest& request, const std::string& sale_id) {
  const auto caller = sales_reader(c, request);
  const auto row = c.query_one(kInvoiceOfSale, {sale_id});
  // Another reseller's sale reads as no sale at all.
  if (!row || (!caller.user.is_admin && row->text("reseller_id") != caller.user.id)) {
    throw http::ApiError(http::ErrorKind::not_found, kSaleNotFound);
  }
  const auto invoice_no = row->optional_text("invoice_no").value_or("");
  // Both are needed: an active sale without a number has nothing to name the file by or to derive
  // the storage path from.
  if (row->text("status") != kSaleActive || invoice_no.empty()) {
    throw http::ApiError(http::ErrorKind::conflict, kActivationIncomplete);
  }
  IssuedInvoice issued{invoice_no, row->optional_text("invoice_object"), nlohmann::json()};
  if (auto sale = find_sale(c, sale_id)) {
    issued.record = sale_json(*sale);
    // Drawn again as it was issued: in its language, with its date.
    issued.record["language"] = row->text("language");
    issued.record["invoice_date"] = row->text("invoice_date");
  }
  return issued;
}

http::Response invoice_pdf(reseller::ResellerContext& context, const FunctionRequest& request,
                           const std::string& sale_id) {
  // A malformed id is refused before a transaction is opened.
  if (!is_sale_id(sale_id)) throw http::ApiError(http::ErrorKind::bad_request, kInvalidSaleReference);
  IssuedInvoice issued;
  context.database.transaction([&](db::Connection& c) { issued = issued_invoice(c, request, sale_id); });

  std::optional<std::string> bytes;
  if (issued.object_path) bytes = read_sale_invoice(context, *issued.object_path);
  if (!bytes) {
    // Drawn outside the transaction: rendering takes milliseconds the database need not wait for.
    std::fprintf(stderr, "invoice %s: stored PDF missing, drawing it again\n", issued.invoice_no.c_str());
    const auto path = store_sale_invoice(context, issued.record);
    // Two requests may both get here. The update leaves the first recorded path in place, and
    // since the path derives from the invoice number, both would record the same one.
    context.database.transaction([&](db::Connection& c) { c.execute(kRecordInvoiceObject, {sale_id, path}); });
    // The reply is taken from storage rather than from memory, so a 200 also shows that the new
    // object can be read.
    bytes = read_sale_invoice(context, path);
    if (!bytes) throw std::runtime_error("invoice " + issued.invoice_no + " could not be read back");
  }
  auto reply = http::Response::text(200, kPdfType, std::move(*bytes));
  reply.headers.set("content-disposition", "attachment; filename=\"" + issued.invoice_no + ".pdf\"");
  storage::label_stored_object(reply, kPdfType);
  return reply;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool is_sale_id(std::string_view text) {
  if (text.size() != kSaleIdLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Hyphens follow groups of 8, 4, 4 and 4 digits: index 8, then 8 + 1 + 4 = 13, then 18 and 23.
    const bool dash_position = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_position ? text[i] != '-' : !is_hex(text[i])) return false;
  }
  return true;
}

void add_invoice_routes(functions::FunctionService& service, std::shared_ptr<reseller::ResellerContext> context) {
  service.route("GET", "/invoice/:id", [context](const FunctionRequest& r, const http::RouteMatch& m) {
    return invoice_pdf(*context, r, m.param("id"));
  });
}

}  // namespace calvora::sales
