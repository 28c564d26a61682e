/*
 * Turns a month's text into the two instants that bound it, and sale records into the CSV of that
 * month. In statement_csv each sale becomes a list of texts in column order, and append_line joins
 * them. Typed texts pass through typed_text first and csv_field last, so the added apostrophe ends
 * up inside the quotes.
 */
#include "backend/sales/statement.h"
#include "backend/http/json_reader.h"

#include <array>

namespace calvora::sales {

namespace {

using http::text_field;

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kFormulaStarts = "=+-@\t\r";
// The order must match the list of values in statement_csv: append_line does not compare counts,
// so a column added in one place alone would shift the rest.
constexpr std::array<std::string_view, 18> kColumns{
    "date",          "invoice_no",   "reseller",        "customer_first_name", "customer_last_name",
    "customer_email", "plan",        "kind",            "status",              "payment_status",
    "tax_mode",      "excl_vat_eur", "vat_eur",         "total_eur",           "public_price_eur",
    "transfer_date", "transfer_reference", "sale_id"};

bool all_digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // Empty text is refused too; std::stoi would throw on it.
  return !text.empty();
}

// A missing key, a null or a fractional number counts as 0.
std::int64_t cents_of(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return 0;
  const auto found = object.find(key);
  return found != object.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

// A value already wide enough is left uncut; the comparison keeps the unsigned subtraction from
// wrapping. 5 in width 2 gives "05".
std::string padded(int value, std::size_t width) {
  auto text = std::to_string(value);
  return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
}

// With fixed widths, text order is time order, which the statement's queries need when they
// compare stored times.
std::string month_start(int year, int month) { return padded(year, 4) + "-" + padded(month, 2) + "-01T00:00:00.000Z"; }

void append_line(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) out += ',';
    out += csv_field(fields[i]);
  }
  out += kLineEnd;
}

}  // namespace

std::optional<StatementMonth> parse_statement_month(std::string_view text) {
  if (text.size() != 7 || text[4] != '-') return std::nullopt;
  const auto year_text = text.substr(0, 4);
  const auto month_text = text.substr(5, 2);
  if (!all_digits(year_text) || !all_digits(month_text)) return std::nullopt;
  const int year = std::stoi(std::string(year_text));
  const int month = std::stoi(std::string(month_text));
  if (year < kFirstStatementYear || year > kLastStatementYear || month < 1 || month > 12) return std::nullopt;
  const bool december = month == 12;
  // The end is exclusive and December rolls the year: "2026-12" runs from 2026-12-01 until
  // 2027-01-01.
  return StatementMonth{std::string(text), month_start(year, month),
                        month_start(december ? year + 1 : year, december ? 1 : month + 1)};
}

std::string csv_field(std::string_view value) {
  const bool needs_quotes = value.find_first_of(",\"\r\n") != std::string_view::npos ||
                            (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!needs_quotes) return std::string(value);
  std::string quoted = "\"";
  for (const char c : value) {
    // An inner quote is written twice: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string typed_text(std::string_view value) {
  if (!value.empty() && kFormulaStarts.find(value.front()) != std::string_view::npos) return "'" + std::string(value);
  return std::string(value);
}

std::string euros_text(std::int64_t cents) {
  const bool negative = cents < 0;
  // The sign is set apart because -5 / 100 truncates to 0 and would lose its minus. Here 5 gives
  // "0" and "05", hence "-0.05".
  const auto magnitude = negative ? -cents : cents;
  return (negative ? "-" : "") + std::to_string(magnitude / 100) + "." + padded(static_cast<int>(magnitude % 100), 2);
}

std::string statement_csv(const std::vector<nlohmann::json>& sales) {
  std::string out;
  append_line(out, std::vector<std::string>(kColumns.begin(), kColumns.end()));
  for (const auto& sale : sales) {
    // A sale without these keys gets an empty object, so its amounts print as 0.00.
    const auto pricing = sale.value("pricing", nlohmann::json::object());
    const auto transfer = sale.value("transfer", nlohmann::json::object());
    const auto total = cents_of(pricing, "total_cents");
    const auto vat = cents_of(pricing, "vat_cents");
    auto date = text_field(sale, "activated_at");
    // The same fallback as the statement's SQL, so the printed date is the one that placed the
    // sale in the month.
    if (date.empty()) date = text_field(sale, "created_at");
    // The amount without VAT is total less VAT, so the three always add up: 12000 and 2000 print
    // as 100.00, 20.00 and 120.00. Amounts skip typed_text, as an apostrophe before a minus would
    // make them text.
    append_line(out, {date, text_field(sale, "invoice_no"),
                      typed_text(text_field(sale.value("company_snapshot", nlohmann::json::object()), "legal_name")),
                      typed_text(text_field(sale, "first_name")), typed_text(text_field(sale, "last_name")),
                      typed_text(text_field(sale, "email")),
                      text_field(sale, "plan"), text_field(sale, "kind"), text_field(sale, "status"),
                      text_field(sale, "payment_status"), text_field(pricing, "tax_mode"), euros_text(total - vat),
                      euros_text(vat), euros_text(total), euros_text(cents_of(pricing, "public_cents")),
                      text_field(transfer, "date"), typed_text(text_field(transfer, "reference")), text_field(sale, "id")});
  }
  return out;
}

}  // namespace calvora::sales
