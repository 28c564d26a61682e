// From a sale record to its invoice: what the invoice says, where it is kept,
// and the records that cannot be invoiced.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "backend/storage/file_bucket_store.h"
#include "backend/app/service_declarations.h"
#include "backend/db/migrations.h"
#include "backend/db/sqlite_database.h"
#include "backend/db/timestamps.h"
#include "backend/realtime/change_bus.h"
#include "backend/reseller/catalog.h"
#include "backend/sales/invoice_issue.h"

namespace calvora::sales {
namespace {

// Accounts read their table when built, so the schema comes first.
std::unique_ptr<db::Database> migrated(std::unique_ptr<db::Database> database) {
  // Taking and returning the pointer lets the call sit inside a member initializer, so the tables
  // exist before the next member is built.
  db::apply_migrations(*database, app::service_schema().migrations());
  return database;
}

namespace fs = std::filesystem;

// A complete sale that can be invoiced; the tests change one or two fields of it. The amounts
// agree with each other: 135320 net plus 20% VAT, 27064, makes 162384. The activation is one
// second before midnight UTC, so reading it in a zone ahead of UTC would give 1 December.
nlohmann::json sale_record(const char* tax_mode = "france_vat") {
  return {{"id", "5f0c8a1e-3b7d-4c2a-9e1f-0a1b2c3d4e5f"},
          {"first_name", "Jane"},
          {"last_name", "Roe"},
          {"email", "jane@example.com"},
          {"plan", "pro"},
          {"kind", "renewal"},
          {"invoice_no", "CV-2026-000007"},
          {"activated_at", "2026-11-30T23:59:59.000Z"},
          {"pricing",
           {{"total_cents", 162384}, {"vat_cents", 27064}, {"net_cents", 135320}, {"public_cents", 238800},
            {"tax_mode", tax_mode}}},
          {"company_snapshot",
           {{"legal_name", "Atelier Durand SAS"}, {"address", "12 rue des Lilas"}, {"postal_code", "69003"},
            {"city", "Lyon"}, {"country", "FR"}, {"company_number", "552081317"}, {"tax_number", "FR40552081317"},
            {"email", "billing@durand.example"}}},
          {"transfer", {{"date", "2026-11-29"}, {"reference", "VIR-7"}}}};
}

class InvoiceIssueTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, whatever the order here. The comma
  // expression empties and creates the folder before the database file is opened in it, and only
  // then can the outbox, the accounts and the recovery desk take the database. The lookup given to
  // the company registry finds nothing, whatever name it is asked for.
  InvoiceIssueTest()
      : folder_(fs::temp_directory_path() / ("invoice-issue-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        database_(migrated((fs::remove_all(folder_), fs::create_directories(folder_ / "outbox"),
                            db::open_sqlite(folder_ / "db.sqlite3")))),
        outbox_(*database_, folder_ / "outbox", "calvora@example.com"),
        accounts_(*database_),
        recovery_(*database_, outbox_, "http://127.0.0.1:54321", auth::RecoveryLimits{}),
        buckets_(folder_ / "storage"),
        links_("a-signing-secret-of-enough-length-000000"),
        context_({*database_, outbox_, changes_, accounts_, recovery_, buckets_, links_,
                   registry::make_company_registry(*database_, [](const char*) { return std::optional<std::string>(); })},
                 {settings(), "http://127.0.0.1:54321", nullptr}) {
  }
  // The body runs before the members are destroyed, so the database is still open while its files
  // are removed, which POSIX systems allow.
  ~InvoiceIssueTest() override { fs::remove_all(folder_); }

  // The default catalogue is needed to turn the record's plan "pro" into the product name printed
  // on the invoice line.
  static reseller::ResellerSettings settings() {
    reseller::ResellerSettings s;
    s.catalog = reseller::default_catalog();
    return s;
  }

  // Keep this order: each member is passed to later ones, and the context, which takes nearly all
  // of them, comes last.
  fs::path folder_;
  std::unique_ptr<db::Database> database_;
  mail::Outbox outbox_;
  realtime::InProcessChangeBus changes_;
  auth::AccountStore accounts_;
  auth::RecoveryDesk recovery_;
  storage::FileBucketStore buckets_;
  storage::SignedLinks links_;
  reseller::ResellerContext context_;
};

TEST_F(InvoiceIssueTest, DocumentCarriesTheSaleAsRecorded) {
  const auto maker = invoice::default_maker_settings();
  const auto document = sale_invoice_document(context_, maker, sale_record());
  EXPECT_EQ(document.number, "CV-2026-000007");
  EXPECT_EQ(document.issue_date, "2026-11-30") << "the day of the activation, in UTC";
  EXPECT_EQ(document.seller.name, maker.party.name);
  EXPECT_EQ(document.buyer.name, "Atelier Durand SAS");
  // Postal code and city are joined into one address line.
  EXPECT_EQ(document.buyer.address_lines, (std::vector<std::string>{"12 rue des Lilas", "69003 Lyon"}));
  // The buyer's VAT number is the snapshot's tax_number; company_number is a separate field.
  EXPECT_EQ(document.buyer.vat_number, "FR40552081317");
  EXPECT_EQ(document.treatment, invoice::TaxTreatment::france_vat);
  // The rate is in hundredths of a percent: 135320 * 2000 / 10000 = 27064.
  EXPECT_EQ(document.vat_rate_bps, 2000);
  EXPECT_EQ(document.total_cents, 162384);
  EXPECT_EQ(document.vat_cents, 27064);
  EXPECT_EQ(document.excl_vat_cents, 135320);
  // One sale makes one line, which carries the whole net amount. The record's public_cents,
  // 238800, is not what is billed.
  ASSERT_EQ(document.lines.size(), 1u);
  EXPECT_EQ(document.lines[0].excl_vat_cents, 135320);
  EXPECT_NE(document.lines[0].description.find("Calvora Pro licence"), std::string::npos)
      << "the plan's catalogue name: " << document.lines[0].description;
  EXPECT_NE(document.lines[0].description.find("renewal"), std::string::npos);
  EXPECT_NE(document.lines[0].description.find("jane@example.com"), std::string::npos);
  EXPECT_NE(document.payment_note.find("VIR-7"), std::string::npos);
}

// An invoice is dated the day its number was drawn, even when its PDF is drawn
// later (after midnight, or again after a lost file).
TEST_F(InvoiceIssueTest, DatedTheDayItsNumberWasDrawn) {
  // Each row holds the recorded invoice date, the activation time and the expected date. The
  // recorded date wins over a later activation, an empty one falls back to the day of the
  // activation, and with both empty today's date is used.
  const std::vector<std::tuple<const char*, const char*, std::string>> cases{
      {"2026-11-29", "2026-11-30T00:00:01.000Z", "2026-11-29"},
      {"", "2026-11-30T08:15:00.000Z", "2026-11-30"},  // kept before the day was recorded
      {"", "", db::now_text().substr(0, 10)},            // drawn during the activation itself
  };
  for (const auto& [issued, activated, expected] : cases) {
    auto record = sale_record();
    record["invoice_date"] = issued;
    record["activated_at"] = activated;
    EXPECT_EQ(sale_invoice_document(context_, invoice::default_maker_settings(), record).issue_date, expected)
        << issued << " / " << activated;
  }
}

TEST_F(InvoiceIssueTest, TotalsAlwaysAddUp) {
  // Whatever the record's other figures, excluding VAT plus VAT is the amount due.
  for (const auto* mode : {"reverse_charge", "export", "france_vat"}) {
    auto record = sale_record(mode);
    // With VAT set to 0 the record no longer adds up, as 135320 + 0 is not 162384. A document that
    // copied the three figures as they stand would fail here.
    record["pricing"]["vat_cents"] = std::string(mode) == "france_vat" ? 27064 : 0;
    const auto document = sale_invoice_document(context_, invoice::default_maker_settings(), record);
    EXPECT_EQ(document.excl_vat_cents + document.vat_cents, document.total_cents) << mode;
    EXPECT_EQ(document.vat_rate_bps, std::string(mode) == "france_vat" ? 2000 : 0) << mode;
  }
}

TEST_F(InvoiceIssueTest, RecordsThatCannotBeInvoiced) {
  // Each case damages one field of a valid record, so the refusal can only come from that field.
  // The number becomes part of the object's path, so "../CV-1" would lead out of the invoices
  // folder. A total given as text is refused, even though its digits are right.
  const std::vector<std::pair<const char*, std::function<void(nlohmann::json&)>>> cases{
      {"no invoice number", [](nlohmann::json& r) { r["invoice_no"] = ""; }},
      {"a number that is a path", [](nlohmann::json& r) { r["invoice_no"] = "../CV-1"; }},
      {"unknown tax treatment", [](nlohmann::json& r) { r["pricing"]["tax_mode"] = "none"; }},
      {"no total", [](nlohmann::json& r) { r["pricing"].erase("total_cents"); }},
      {"a total as text", [](nlohmann::json& r) { r["pricing"]["total_cents"] = "162384"; }},
  };
  for (const auto& [name, damage] : cases) {
    auto record = sale_record();
    damage(record);
    EXPECT_THROW(store_sale_invoice(context_, record), std::runtime_error) << name;
  }
  // Checked once after all the cases: the folder would exist if any of them had stored a file
  // before it was refused.
  EXPECT_FALSE(fs::exists(folder_ / "storage" / std::string(storage::kRecordsBucket) / "invoices"))
      << "nothing is stored for a refused record";
}

TEST_F(InvoiceIssueTest, StoresUnderTheNumberAndReadsBack) {
  const auto path = store_sale_invoice(context_, sale_record());
  EXPECT_EQ(path, "invoices/CV-2026-000007.pdf");
  EXPECT_EQ(path, invoice_object_path("CV-2026-000007"));
  const auto bytes = read_sale_invoice(context_, path);
  // Stops the test here if nothing was read, since the next line dereferences the result.
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->starts_with("%PDF-"));
  // An unknown invoice and a path outside the invoices folder both read as empty, so a caller
  // handles them alike and needs no catch.
  EXPECT_FALSE(read_sale_invoice(context_, "invoices/CV-2026-999999.pdf"));
  EXPECT_FALSE(read_sale_invoice(context_, "../secrets.json"));
}

TEST_F(InvoiceIssueTest, BadMakerSettingIsARenderingFailure) {
  // Replaces the context's lookup for this test alone, as the fixture builds a new context each
  // time. Other names still find nothing, and the sale record is a valid one, so the country is
  // the only thing that can fail.
  context_.environment = [](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "CALVORA_MAKER_COUNTRY") return "France";
    return std::nullopt;
  };
  EXPECT_THROW(store_sale_invoice(context_, sale_record()), std::runtime_error);
}

}  // namespace
}  // namespace calvora::sales
