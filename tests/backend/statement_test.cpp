// The monthly statement as a spreadsheet or a script reads it: Python's csv
// module gets every field back, awkward company names included; amounts have
// two decimals; months outside YYYY-MM are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "backend/sales/statement.h"

namespace calvora::sales {
namespace {

namespace fs = std::filesystem;

// Parses the file with Python's csv module and hands the rows back as JSON.
nlohmann::json python_rows(const std::string& csv) {
  const auto file = fs::temp_directory_path() / ("statement-" + std::to_string(::getpid()) + ".csv");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // Python opens it. Binary mode keeps the line endings as written.
  std::ofstream(file, std::ios::binary) << csv;
  // newline="" stops Python from translating line ends, so a \r\n inside a quoted field comes back
  // unchanged. The script sits in single quotes for the shell and must therefore contain none
  // itself.
  const auto command = "python3 -c 'import csv,json,sys; print(json.dumps(list(csv.reader(open(sys.argv[1], "
                       "newline=\"\", encoding=\"utf-8\")))))' '" + file.string() + "'";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  // Removed before parsing, because parse throws when Python printed nothing, for instance when
  // python3 is not installed, and the file would then stay behind.
  fs::remove(file);
  return nlohmann::json::parse(out);
}

// Builds a sale record as statement_csv takes it, with the company and amounts left to the caller.
// activated_at and created_at differ on purpose of the date check, and the reference holds a comma
// and quotes to exercise quoting.
nlohmann::json sale(const std::string& company, std::int64_t total, std::int64_t vat) {
  return {{"id", "5f0c8a1e-3b7d-4c2a-9e1f-0a1b2c3d4e5f"},
          {"first_name", "Jean-Éric"},
          {"last_name", "O'Neil"},
          {"email", "jean@example.com"},
          {"plan", "pro"},
          {"kind", "new"},
          {"status", "active"},
          {"payment_status", "received"},
          {"invoice_no", "CV-2026-000001"},
          {"activated_at", "2026-12-01T08:00:00.000Z"},
          {"created_at", "2026-11-30T23:58:00.000Z"},
          {"pricing", {{"total_cents", total}, {"vat_cents", vat}, {"public_cents", 238800}, {"tax_mode", "france_vat"}}},
          {"company_snapshot", {{"legal_name", company}}},
          {"transfer", {{"date", "2026-11-30"}, {"reference", "VIR 1, \"urgent\""}}}};
}

TEST(Statement, EveryFieldSurvivesAStandardReader) {
  const std::vector<std::string> companies{"Durand, Fils & Cie", "The \"Best\" Tuning", "Line one\nLine two",
                                           "Both, \"kinds\"\r\nof trouble", " padded ", "Ünïcödé GmbH", ""};
  std::vector<nlohmann::json> sales;
  for (const auto& company : companies) sales.push_back(sale(company, 162384, 27064));
  const auto rows = python_rows(statement_csv(sales));
  // Seven companies and the header make eight rows; a line break left unquoted in a name would
  // split its row and raise the count.
  ASSERT_EQ(rows.size(), companies.size() + 1);
  const auto& header = rows[0];
  // Fields are addressed by position below, so this stops the test if the reseller column has
  // moved.
  ASSERT_EQ(header[2], "reseller");
  for (std::size_t i = 0; i < companies.size(); ++i) {
    const auto& row = rows[i + 1];
    ASSERT_EQ(row.size(), header.size()) << i;
    EXPECT_EQ(row[2], companies[i]);
    EXPECT_EQ(row[4], "O'Neil");
    EXPECT_EQ(row[16], "VIR 1, \"urgent\"");
  }
}

// What a reseller typed never reaches a spreadsheet as a formula; amounts stay numbers.
TEST(Statement, TypedTextThatLooksLikeAFormulaIsShownAsText) {
  // Text starting with =, +, -, @ or a tab gets an apostrophe in front, which makes a spreadsheet
  // show it as text; other text must come through unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"=HYPERLINK(\"http://x.example\",\"open\")", "'=HYPERLINK(\"http://x.example\",\"open\")"},
      {"+33 1 23", "'+33 1 23"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tcmd", "'\tcmd"},
      {"Jean-Éric", "Jean-Éric"},  // a hyphen inside is fine
      {"", ""},
  };
  for (const auto& [typed, shown] : cases) {
    // The same text is put in three columns, company, first name and transfer reference, since
    // each has to be guarded.
    auto row = sale(typed, 162384, 27064);
    row["first_name"] = typed;
    row["transfer"]["reference"] = typed;
    const auto rows = python_rows(statement_csv({row}));
    EXPECT_EQ(rows[1][2], shown);
    EXPECT_EQ(rows[1][3], shown);
    EXPECT_EQ(rows[1][16], shown);
  }
  // A negative amount also starts with a minus, but must get no apostrophe: -1200 cents is written
  // as -12.00.
  auto refund = sale("Garage", -1200, 0);
  EXPECT_EQ(python_rows(statement_csv({refund}))[1][13], "-12.00");
}

TEST(Statement, AmountsInEurosWithTwoDecimals) {
  struct Case {
    std::int64_t total, vat;
    const char *excl_text, *vat_text, *total_text;
  };
  // The amount without VAT is total minus VAT: 162384 - 27064 = 135320 cents, written 1353.20. The
  // 5-cent row needs its zeros filled in, and the last row shows that no thousands separator is
  // used.
  const Case cases[] = {{162384, 27064, "1353.20", "270.64", "1623.84"},
                        {100, 0, "1.00", "0.00", "1.00"},
                        {5, 0, "0.05", "0.00", "0.05"},
                        {0, 0, "0.00", "0.00", "0.00"},
                        {123456789, 20576131, "1028806.58", "205761.31", "1234567.89"}};
  for (const auto& c : cases) {
    const auto rows = python_rows(statement_csv({sale("X", c.total, c.vat)}));
    const auto& header = rows[0];
    const auto& row = rows[1];
    // Finds a field by its header name. A missing column gives a text that names it, so the
    // comparison fails with a readable message.
    auto column = [&](const char* name) {
      for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == name) return row[i].get<std::string>();
      }
      return std::string("(no column ") + name + ")";
    };
    EXPECT_EQ(column("excl_vat_eur"), c.excl_text) << c.total;
    EXPECT_EQ(column("vat_eur"), c.vat_text) << c.total;
    EXPECT_EQ(column("total_eur"), c.total_text) << c.total;
    EXPECT_EQ(column("public_price_eur"), "2388.00");
    EXPECT_EQ(column("date"), "2026-12-01T08:00:00.000Z") << "the invoice's time before the recording's";
  }
  // Whole euros are 0 here, and 0 carries no sign, so the minus has to be written separately or -5
  // cents would read as 0.05.
  EXPECT_EQ(euros_text(-5), "-0.05");
}

TEST(Statement, HeaderOnlyWhenThereAreNoSales) {
  const auto csv = statement_csv({});
  // The first newline is also the last character, so the text is a single line.
  EXPECT_EQ(csv.find('\n'), csv.size() - 1);
  EXPECT_TRUE(csv.ends_with("\r\n"));
  EXPECT_EQ(python_rows(csv).size(), 1u);
}

// until is the first instant of the following month, so December 2026 runs up to 2027-01-01.
// 1999-12 and 3000-01 are well formed but out of range, and "+026-01" has the right length but a
// sign where a digit belongs.
TEST(StatementMonth, AcceptsOnlyYearHyphenMonth) {
  struct Case {
    const char* text;
    const char* from;   // nullptr: refused
    const char* until;
  };
  const Case cases[] = {
      {"2026-12", "2026-12-01T00:00:00.000Z", "2027-01-01T00:00:00.000Z"},
      {"2026-01", "2026-01-01T00:00:00.000Z", "2026-02-01T00:00:00.000Z"},
      {"2000-02", "2000-02-01T00:00:00.000Z", "2000-03-01T00:00:00.000Z"},
      {"", nullptr, nullptr},           {"2026-13", nullptr, nullptr},  {"2026-00", nullptr, nullptr},
      {"2026-1", nullptr, nullptr},     {"26-01", nullptr, nullptr},    {"2026/01", nullptr, nullptr},
      {"2026-01-01", nullptr, nullptr}, {"+026-01", nullptr, nullptr},  {"2026-0a", nullptr, nullptr},
      {" 2026-01", nullptr, nullptr},   {"1999-12", nullptr, nullptr},  {"3000-01", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto month = parse_statement_month(c.text);
    if (!c.from) {
      EXPECT_FALSE(month) << '"' << c.text << '"';
      continue;
    }
    // Fatal, because the checks below dereference the month.
    ASSERT_TRUE(month) << c.text;
    EXPECT_EQ(month->label, c.text);
    EXPECT_EQ(month->from, c.from);
    EXPECT_EQ(month->until, c.until);
  }
}

}  // namespace
}  // namespace calvora::sales
