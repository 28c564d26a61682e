/*
 * Turns a numbered sale into an invoice PDF in the records bucket. invoice_record gathers the
 * stored facts, sale_invoice_document converts them to a printable document, and the store
 * functions render it and return the object path for the caller to keep. That path depends on the
 * invoice number alone, so storing a sale again writes to the same object. read_sale_invoice
 * fetches the PDF by that path.
 */
#include "backend/sales/invoice_issue.h"

#include <stdexcept>

#include "backend/db/timestamps.h"
#include "backend/invoice/invoice_pdf.h"
#include "backend/invoice/invoice_text.h"
#include "backend/sales/sale_record.h"
#include "backend/http/json_reader.h"

namespace calvora::sales {

namespace {

using http::text_field;

constexpr const char* kInvoiceFolder = "invoices/";
constexpr std::size_t kMaxInvoiceNumberLength = 40;
constexpr std::size_t kDateLength = 10;  // YYYY-MM-DD
// In basis points, where 10000 is 100%, so 2000 is 20%.
constexpr std::int64_t kFrenchVatBps = 2000;
constexpr const char* kLicenceTerm = "12 months";
constexpr db::Query kInvoiceFacts{"sales_invoice_facts",
                                  "SELECT language, invoice_date FROM cv_reseller_sales WHERE id = ?1"};

// Throws instead of assuming zero, so no invoice is issued with an amount that is missing or not a
// JSON integer.
std::int64_t cents_of(const nlohmann::json& pricing, const char* key) {
  const auto found = pricing.find(key);
  if (found == pricing.end() || !found->is_number_integer()) {
    throw std::runtime_error(std::string("sale pricing has no integer ") + key);
  }
  return found->get<std::int64_t>();
}

invoice::InvoiceParty buyer_of(const nlohmann::json& company) {
  invoice::InvoiceParty buyer;
  buyer.name = text_field(company, "legal_name");
  buyer.address_lines.push_back(text_field(company, "address"));
  auto town = text_field(company, "postal_code");
  const auto city = text_field(company, "city");
  // The space is added only between two filled parts: "75001" and "Paris" give "75001 Paris",
  // while a city alone gives "Paris".
  if (!town.empty() && !city.empty()) town += " ";
  buyer.address_lines.push_back(town + city);
  buyer.country = text_field(company, "country");
  buyer.vat_number = text_field(company, "tax_number");
  buyer.registration = text_field(company, "company_number");
  buyer.email = text_field(company, "email");
  return buyer;
}

// Any kind other than renewal or upgrade is worded as a new licence.
std::string kind_words(const std::string& kind, bool french) {
  if (kind == "renewal") return french ? "renouvellement" : "renewal";
  if (kind == "upgrade") return french ? "montée en gamme" : "upgrade";
  return french ? "nouvelle licence" : "new licence";
}

// Falls back to the plan's own code when the catalog has no text name for it. The contains tests
// must come first, because operator[] on a const JSON object requires the key to exist.
std::string plan_name(const reseller::ResellerContext& context, const std::string& plan) {
  const auto& catalog = context.settings.catalog;
  if (catalog.is_object() && catalog.contains(plan) && catalog[plan].contains("name") &&
      catalog[plan]["name"].is_string()) {
    return catalog[plan]["name"].get<std::string>();
  }
  return plan;
}

// Each language has its own full sentence. The French one spells out its term of 12 months, so a
// change to kLicenceTerm must be made there too.
std::string line_description(const reseller::ResellerContext& context, const nlohmann::json& sale, bool french) {
  const auto customer = text_field(sale, "first_name") + " " + text_field(sale, "last_name");
  const auto plan = plan_name(context, text_field(sale, "plan"));
  const auto kind = kind_words(text_field(sale, "kind"), french);
  if (french) {
    return "Licence Calvora " + plan + ", 12 mois, " + kind + ", client " + customer + " (" + text_field(sale, "email") +
           ")";
  }
  return "Calvora " + plan + " licence, " + kLicenceTerm + ", " + kind + ", customer " + customer + " (" +
         text_field(sale, "email") + ")";
}

std::string payment_note(const nlohmann::json& sale, bool french) {
  const auto transfer = sale.value("transfer", nlohmann::json::object());
  const auto date = text_field(transfer, "date");
  // Without a date there is no note at all, even if a reference is present.
  if (date.empty()) return {};
  auto note = (french ? "Virement bancaire du " : "Bank transfer of ") + date;
  if (const auto reference = text_field(transfer, "reference"); !reference.empty()) {
    note += (french ? ", référence " : ", reference ") + reference;
  }
  return note;
}

}  // namespace

// Adds language and invoice_date, read by a second query, to the sale's JSON, because
// sale_invoice_document looks for both there. Returns nullopt when the sale is not found.
std::optional<nlohmann::json> invoice_record(db::Connection& c, const std::string& sale_id) {
  const auto row = find_sale(c, sale_id);
  const auto facts = c.query_one(kInvoiceFacts, {sale_id});
  if (!row || !facts) return std::nullopt;
  auto record = sale_json(*row);
  record["language"] = facts->text("language");
  record["invoice_date"] = facts->text("invoice_date");
  return record;
}

// Allowing only ASCII letters, digits and inner or trailing hyphens keeps slashes and dots out, so
// the number cannot change the folder or the extension. "A-2024-7" gives "invoices/A-2024-7.pdf";
// an empty number, a leading hyphen or more than 40 characters throws.
std::string invoice_object_path(const std::string& invoice_no) {
  bool plausible = !invoice_no.empty() && invoice_no.size() <= kMaxInvoiceNumberLength && invoice_no.front() != '-';
  for (const char c : invoice_no) {
    plausible = plausible && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
  }
  if (!plausible) throw std::runtime_error("not an invoice number: \"" + invoice_no + "\"");
  return std::string(kInvoiceFolder) + invoice_no + ".pdf";
}

invoice::InvoiceDocument sale_invoice_document(const reseller::ResellerContext& context,
                                               const invoice::MakerSettings& maker,
                                               const nlohmann::json& sale) {
  invoice::InvoiceDocument document;
  document.number = text_field(sale, "invoice_no");
  invoice_object_path(document.number);  // refuses a record without a usable number
  // Every language other than "fr" gets an English invoice.
  document.language = text_field(sale, "language") == "fr" ? "fr" : "en";
  const bool french = document.language == "fr";
  // The day the number was drawn; records from before that day was kept fall back to the activation.
  const auto issued = text_field(sale, "invoice_date");
  const auto activated = text_field(sale, "activated_at");
  // Takes the first date that is long enough and cuts it to ten characters, so
  // "2024-03-05T10:00:00Z" prints as 2024-03-05. Using the stored day first keeps the date the
  // same when the PDF is rendered again later.
  document.issue_date = (issued.size() >= kDateLength     ? issued
                         : activated.size() >= kDateLength ? activated
                                                           : db::now_text())
                            .substr(0, kDateLength);
  document.seller = maker.party;
  document.bank_details = maker.bank_details();
  document.buyer = buyer_of(sale.value("company_snapshot", nlohmann::json::object()));

  const auto pricing = sale.value("pricing", nlohmann::json::object());
  const auto treatment = invoice::treatment_from_mode(text_field(pricing, "tax_mode"));
  // An unknown tax mode stops the invoice, since both the treatment and the printed rate depend on
  // it.
  if (!treatment) throw std::runtime_error("sale pricing has no known tax_mode");
  document.treatment = *treatment;
  // Total and VAT are taken as stored, not recalculated from the rate. A total of 12000 with 2000
  // VAT leaves 10000 excluding VAT.
  document.total_cents = cents_of(pricing, "total_cents");
  document.vat_cents = cents_of(pricing, "vat_cents");
  // The amount due is the authority: the excluding-VAT figure is what remains of
  // it after VAT, so the three printed totals always add up.
  document.excl_vat_cents = document.total_cents - document.vat_cents;
  document.vat_rate_bps = *treatment == invoice::TaxTreatment::france_vat ? kFrenchVatBps : 0;
  // One line with a quantity of 1, so the same excluding-VAT figure fills both amounts.
  document.lines.push_back(
      {line_description(context, sale, french), 1, document.excl_vat_cents, document.excl_vat_cents});
  document.payment_note = payment_note(sale, french);
  return document;
}

namespace {

// The rendered PDF of a sale and its object path.
std::pair<std::string, std::string> rendered_invoice(reseller::ResellerContext& context,
                                                     const nlohmann::json& sale_record) {
  // The seller's details are read from the environment at each rendering, so an invoice rendered
  // again carries the settings in force at that moment.
  invoice::MakerSettings maker;
  try {
    maker = invoice::maker_settings_from(context.environment);
  } catch (const std::invalid_argument& error) {
    // Passes the text on as a runtime_error. During an activation, run_remaining_steps logs it and
    // shows the reseller the PDF step's message.
    throw std::runtime_error(error.what());
  }
  const auto document = sale_invoice_document(context, maker, sale_record);
  return {invoice_object_path(document.number), invoice::render_invoice_pdf(document)};
}

}  // namespace

// Rendering is complete before the bucket is touched, so a sale that cannot be rendered writes
// nothing.
std::string store_sale_invoice(reseller::ResellerContext& context, const nlohmann::json& sale_record) {
  const auto [path, pdf] = rendered_invoice(context, sale_record);
  context.buckets.put(storage::kRecordsBucket, path, pdf);
  return path;
}

// Does the same as the overload above, but hands the caller's connection to the bucket store, for
// work already under way on that connection.
std::string store_sale_invoice(db::Connection& connection, reseller::ResellerContext& context,
                               const nlohmann::json& sale_record) {
  const auto [path, pdf] = rendered_invoice(context, sale_record);
  context.buckets.put(connection, storage::kRecordsBucket, path, pdf);
  return path;
}

// Expects the path that store_sale_invoice returned, and passes the bucket store's result on as it
// is.
std::optional<std::string> read_sale_invoice(reseller::ResellerContext& context, const std::string& object_path) {
  return context.buckets.read(storage::kRecordsBucket, object_path);
}

}  // namespace calvora::sales
