// The monthly statement: one CSV line per sale of a calendar month (UTC),
// UTF-8, a header line, fields quoted as RFC 4180 asks, lines ended by CRLF,
// amounts in euros with two decimals and "." as decimal point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace calvora::sales {

inline constexpr int kFirstStatementYear = 2000;
inline constexpr int kLastStatementYear = 2999;

struct StatementMonth {
  std::string label;  // "2026-12"
  std::string from;   // first instant of the month, as stored times are written
  std::string until;  // first instant of the next month
};

// "YYYY-MM" exactly, month 01 to 12; nullopt for anything else.
std::optional<StatementMonth> parse_statement_month(std::string_view text);

// The field as written in a CSV line: quoted (quotes doubled) when it holds a
// comma, a quote, a line break or leading/trailing space; as is otherwise.
std::string csv_field(std::string_view value);

// A text typed by a person (a company or customer name, an e-mail, a transfer
// reference) as a spreadsheet must show it: one that starts like a formula
// (=, +, -, @, a tab or a carriage return) gets a leading apostrophe, so that
// opening the statement never runs what a reseller typed.
std::string typed_text(std::string_view value);

// 123456 → "1234.56"; -5 → "-0.05".
std::string euros_text(std::int64_t cents);

// The whole file for these sale records (as sale_json gives them), in their order.
std::string statement_csv(const std::vector<nlohmann::json>& sales);

}  // namespace calvora::sales
