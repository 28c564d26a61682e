// The invoice as a reader sees it: the PDF opened with pdftotext shows the
// number, the parties, the amounts and the mention of its VAT treatment, in
// either language, and pdffonts finds every font embedded.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backend/invoice/invoice_pdf.h"
#include "backend/invoice/invoice_text.h"
#include "backend/invoice/maker_settings.h"

namespace calvora::invoice {
namespace {

namespace fs = std::filesystem;

// Gives back what the command prints on standard output. Its exit status and error output are not
// part of the result, so a command that could not run looks like one that printed nothing.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    // Output is read in blocks of up to 4096 bytes and appended by the count actually read, so a
    // short last block adds no stray bytes. A count of 0 ends the loop.
    char buffer[4096];
    while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// The process id keeps parallel runs apart, and the name keeps the files of one run apart. The
// caller removes the file.
fs::path write_pdf(const std::string& bytes, const std::string& name) {
  const auto file = fs::temp_directory_path() / ("invoice-pdf-" + std::to_string(::getpid()) + "-" + name + ".pdf");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // another program opens the file.
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

// pdftotext keeps the reading order but may break a line anywhere a layout
// wraps it: the text is compared with its white space folded.
std::string folded(const std::string& text) {
  // Turns each run of white space into one space and drops it at the start: "\nINVOICE\n\n CV"
  // becomes "INVOICE CV". Only ASCII characters are compared, so the bytes of "€" or "ü" pass
  // through unchanged.
  std::string out;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    if (space) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// Builds one invoice with a single line of quantity 1, so the net amount serves as both unit price
// and line total, and the total is net plus VAT.
InvoiceDocument document_for(TaxTreatment treatment, const std::string& language, std::int64_t excl,
                             std::int64_t vat) {
  InvoiceDocument document;
  document.number = "CV-2026-000042";
  document.issue_date = "2026-12-15";
  document.language = language;
  document.seller = default_maker_settings().party;
  document.bank_details = default_maker_settings().bank_details();
  // The name has quotes, an umlaut and an ampersand, characters that an unescaped step on the way
  // to the PDF would damage.
  document.buyer = {"Garage \"Müller\", Tuning & Co GmbH", {"Hauptstraße 1", "10115 Berlin"}, "DE", "DE123456789",
                    "HRB 1234", "billing@mueller.example"};
  document.lines.push_back({"Calvora Pro licence, 12 months, new licence, customer Jane Roe (jane@example.com)", 1,
                            excl, excl});
  document.excl_vat_cents = excl;
  // The rate follows from the amount: any VAT means 20%. Callers therefore pass a VAT that fits,
  // such as 27064 for 135320.
  document.vat_rate_bps = vat == 0 ? 0 : 2000;
  document.vat_cents = vat;
  document.total_cents = excl + vat;
  document.treatment = treatment;
  document.payment_note = "Bank transfer of 2026-12-14, reference VIR-42";
  return document;
}

struct TreatmentCase {
  // Used in the test's name and in the file's name, so it may hold only letters, digits and
  // underscores, as GoogleTest requires.
  const char* name;
  TaxTreatment treatment;
  const char* language;
  std::int64_t excl;
  std::int64_t vat;
  std::vector<std::string> expected;  // each must appear in the extracted text
};

// Amounts are in cents and print by language: 135320 is "€1,353.20" in English and "1 353,20 €" in
// French. In the large French case 1234567 + 246913 gives 1481480, printed "14 814,80 €", and 99
// covers an amount below one euro. Each treatment also has its own legal mention in the list.
const std::vector<TreatmentCase> kTreatments{
    {"reverse_charge_en", TaxTreatment::reverse_charge, "en", 135320, 0,
     {"INVOICE", "CV-2026-000042", "€1,353.20", "VAT 0%", "Reverse charge", "Article 196", "2006/112/EC"}},
    {"france_vat_en", TaxTreatment::france_vat, "en", 135320, 27064,
     {"INVOICE", "€1,353.20", "€270.64", "€1,623.84", "VAT 20%", "French VAT charged at the standard rate of 20%."}},
    {"export_en", TaxTreatment::export_sale, "en", 99, 0,
     {"€0.99", "VAT not applicable, Article 259-1", "outside the EU"}},
    {"reverse_charge_fr", TaxTreatment::reverse_charge, "fr", 135320, 0,
     {"FACTURE", "1 353,20 €", "TVA 0 %", "Autoliquidation", "article 283-2 du CGI"}},
    {"france_vat_fr", TaxTreatment::france_vat, "fr", 1234567, 246913,
     {"FACTURE", "12 345,67 €", "2 469,13 €", "14 814,80 €", "Total TTC", "TVA française au taux normal de 20 %."}},
    {"export_fr", TaxTreatment::export_sale, "fr", 500000, 0, {"5 000,00 €", "TVA non applicable, article 259-1 du CGI"}},
};

class InvoicePdfTest : public ::testing::TestWithParam<TreatmentCase> {};

TEST_P(InvoicePdfTest, ShowsNumberPartiesAmountsAndTaxMention) {
  const auto& c = GetParam();
  const auto pdf = render_invoice_pdf(document_for(c.treatment, c.language, c.excl, c.vat));
  ASSERT_TRUE(pdf.starts_with("%PDF-"));
  const auto file = write_pdf(pdf, c.name);
  // The final "-" sends the text to standard output, where run() can read it. UTF-8 is asked for
  // because the expected strings hold "€" and accented letters, and the quotes keep a folder name
  // with spaces in one piece.
  const auto text = folded(run("pdftotext -enc UTF-8 '" + file.string() + "' -"));
  for (const auto& expected : c.expected) EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // Names from outside are printed as they are, quotes and ampersands included.
  EXPECT_NE(text.find("Garage \"Müller\", Tuning & Co GmbH"), std::string::npos) << text;
  EXPECT_NE(text.find("DE123456789"), std::string::npos);
  EXPECT_NE(text.find(default_maker_settings().party.name), std::string::npos);
  EXPECT_NE(text.find("VIR-42"), std::string::npos);
  fs::remove(file);
}

// Names each test after its case, so a failure shows the treatment and the language.
INSTANTIATE_TEST_SUITE_P(Treatments, InvoicePdfTest, ::testing::ValuesIn(kTreatments),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InvoicePdf, EmbedsEveryFont) {
  const auto file = write_pdf(render_invoice_pdf(document_for(TaxTreatment::france_vat, "en", 1000, 200)), "fonts");
  const auto listing = run("pdffonts '" + file.string() + "'");
  fs::remove(file);
  std::vector<std::string> rows;
  // pdffonts prints column titles, then a rule of dashes, then one row for each font. The rows
  // start after the line break that ends the rule.
  std::size_t start = listing.find("---");
  ASSERT_NE(start, std::string::npos) << listing;
  start = listing.find('\n', start) + 1;
  while (start < listing.size()) {
    const auto end = listing.find('\n', start);
    // Without a final line break the length is larger than what is left, and substr stops at the
    // end of the text; the next line then ends the loop.
    rows.push_back(listing.substr(start, end - start));
    start = end == std::string::npos ? listing.size() : end + 1;
  }
  // With no rows the loop below would check nothing and pass.
  ASSERT_FALSE(rows.empty()) << listing;
  for (const auto& row : rows) {
    if (row.empty()) continue;
    // Searched for inside the row, since the name of an embedded subset has a prefix before the
    // font's own name.
    EXPECT_NE(row.find("DejaVuSans"), std::string::npos) << row;
    // Columns after the encoding: emb sub uni, each "yes".
    EXPECT_NE(row.find(" yes yes yes "), std::string::npos) << row;
  }
}

TEST(InvoicePdf, ManyLinesFlowOntoFurtherPages) {
  auto document = document_for(TaxTreatment::france_vat, "en", 100, 20);
  // The 80 extra lines are there for their height on the page; the totals stay those of the first
  // line, 100 plus 20.
  for (int i = 0; i < 80; ++i) document.lines.push_back({"Line " + std::to_string(i), 1, 1, 1});
  const auto file = write_pdf(render_invoice_pdf(document), "pages");
  const auto info = run("pdfinfo '" + file.string() + "'");
  const auto text = folded(run("pdftotext '" + file.string() + "' -"));
  fs::remove(file);
  // This is pdfinfo's row for a single page, column spacing included, so it must be absent.
  EXPECT_EQ(info.find("Pages:          1\n"), std::string::npos) << info;
  // The last line and the VAT mention must both be in the text, which shows that nothing was cut
  // off at a page break.
  EXPECT_NE(text.find("Line 79"), std::string::npos);
  EXPECT_NE(text.find("French VAT charged"), std::string::npos);
}

}  // namespace
}  // namespace calvora::invoice
