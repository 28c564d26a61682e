/*
 * Checks the JSON text of a sale and the string escaping beneath it, with nlohmann's output as the
 * yardstick. Strings go through append_json_string directly; a row built in memory by sale_row
 * goes through both sale_json and append_sale_record, whose results must be the same text. The
 * last test stores damaged JSON columns in a temporary SQLite file and reads them back with
 * find_sale, to show that one bad column does not spoil the rest of the record.
 */
#include "backend/sales/sale_record.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "backend/db/sqlite_database.h"

#include "backend/http/json_text.h"

namespace calvora::sales {
namespace {

// The text writer must agree with nlohmann's dump (with invalid UTF-8 replaced),
// which writes every other reply.
TEST(JsonText, StringsEscapeAsNlohmannWritesThem) {
  // The NUL case passes its length, 12, because a string built from the bare literal would end at
  // the NUL and test just "nul ".
  const std::vector<std::string> cases = {
      "",
      "plain ascii",
      "quote \" and backslash \\",
      "controls \b\f\n\r\t and \x01\x1f",
      "Société Générale — 株式会社 🚗",
      "\x7f delete is not escaped",
      std::string("nul \0 inside", 12),
  };
  for (const auto& text : cases) {
    std::string out;
    http::append_json_string(out, text);
    EXPECT_EQ(out, nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) << text;
  }
}

// Refused bytes are replaced one by one, not one mark per broken sequence: the surrogate ED A0 80
// gives three marks and the overlong C0 AF gives two. The literals are split before "b" because a
// hex escape would otherwise take that letter as another digit.
TEST(JsonText, InvalidUtf8BecomesReplacementCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\xff" "b", "\"a\xEF\xBF\xBD" "b\""},            // a byte that never starts a sequence
      {"\xC3", "\"\xEF\xBF\xBD\""},                       // cut short at the end
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},       // overlong
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // above U+10FFFF
  };
  for (const auto& [text, expected] : cases) {
    std::string out;
    http::append_json_string(out, text);
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(nlohmann::json::accept(out));
  }
}

// Builds the row of one finished sale in memory, with std::monostate for NULL columns, so that the
// record can be tested without a database.
db::Row sale_row(std::map<std::string, db::Value> changes = {}) {
  std::map<std::string, db::Value> values = {
      {"id", std::string("s1")}, {"reseller_id", std::string("r1")}, {"first_name", std::string("Zoé")},
      {"last_name", std::string("O\"Neil")}, {"email", std::string("z@example.com")}, {"plan", std::string("pro")},
      {"kind", std::string("new")}, {"status", std::string("active")}, {"payment_status", std::string("received")},
      {"step", std::string("done")}, {"invoice_no", std::string("CV-2026-000001")},
      {"pricing", std::string(R"({"total_cents":155220})")}, {"accepted_at", std::string("2026-12-01T10:00:00.000Z")},
      {"activated_at", std::string("2026-12-01T10:00:01.000Z")}, {"company_snapshot", std::string(R"({"legal_name":"A"})")},
      {"license_payload", std::string("{}")}, {"credential_until", std::monostate{}},
      {"transfer_date", std::string("2026-11-30")}, {"transfer_reference", std::monostate{}},
      {"declaration", std::string(R"({"version":"2024-10"})")}, {"proof_id", std::string("p1")},
      {"last_error", std::monostate{}}, {"created_at", std::string("2026-12-01T10:00:00.000Z")},
  };
  for (auto& [k, v] : changes) values[k] = v;
  // Names and values are pushed in the same pass over a sorted map, so position i of one belongs
  // to position i of the other. The columns come out in alphabetical order, not in that of a
  // query.
  auto columns = std::make_shared<std::vector<std::string>>();
  std::vector<db::Value> row;
  for (auto& [k, v] : values) {
    columns->push_back(k);
    row.push_back(v);
  }
  return db::Row(columns, row);
}

TEST(SaleRecord, TextIsTheRecord) {
  const auto record = sale_json(sale_row());
  EXPECT_EQ(record["last_name"], "O\"Neil");
  // The column holds JSON as text; indexing into it works because the record carries it parsed, as
  // a nested object.
  EXPECT_EQ(record["pricing"]["total_cents"], 155220);
  EXPECT_EQ(record["company_snapshot"]["legal_name"], "A");
  // Two columns are folded into one member. The reference is NULL in this row, so the object holds
  // the date alone.
  EXPECT_EQ(record["transfer"], nlohmann::json({{"date", "2026-11-30"}}));
  EXPECT_EQ(record["activated_at"], "2026-12-01T10:00:01.000Z");
  // NULL optional columns are absent, and the stored step is not part of the record.
  for (const char* absent : {"credential_until", "last_error", "step"}) EXPECT_FALSE(record.contains(absent)) << absent;

  std::string text;
  // The quote in O"Neil and the accent in Zoé make this byte comparison cover escaping as well as
  // layout.
  append_sale_record(text, sale_row());
  EXPECT_EQ(text, record.dump());  // members in name order, like every other reply
}

// Read back through the sale queries' columns from a real SQLite table.
TEST(SaleRecord, DamagedStoredColumnsReadAsEmpty) {
  // The process id keeps test processes running at the same time apart; the removal that follows
  // clears what an earlier run with the same id may have left.
  const auto folder = std::filesystem::temp_directory_path() / ("sale-record-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  {
    // Lives in an inner block so that the handle is gone before the folder is removed at the end.
    const auto database = db::open_sqlite(folder / "db.sqlite3");
    database->transaction([](db::Connection& c) {
      // Has the same column names as sale_row. They are all nullable text apart from the key,
      // which lets the insert below fill five of them and leave the others NULL.
      c.execute_script(
          "CREATE TABLE cv_reseller_sales (id TEXT PRIMARY KEY, reseller_id TEXT, first_name TEXT, last_name TEXT,"
          " email TEXT, plan TEXT, kind TEXT, status TEXT, payment_status TEXT, step TEXT, invoice_no TEXT,"
          " pricing TEXT, accepted_at TEXT, activated_at TEXT, company_snapshot TEXT, license_payload TEXT,"
          " credential_until TEXT, transfer_date TEXT, transfer_reference TEXT, declaration TEXT, proof_id TEXT,"
          " last_error TEXT, created_at TEXT)");
    });
    // Each row mixes one damaged column, pricing, with a NULL license_payload and two sound ones,
    // so the checks can tell whether damage spreads.
    const db::Query insert{"insert",
                           "INSERT INTO cv_reseller_sales (id, pricing, company_snapshot, license_payload, declaration)"
                           " VALUES (?1, ?2, '{\"legal_name\":\"A\"}', NULL, '{\"version\":1}')"};
    // Covers empty text, an object cut short, valid JSON that is not an object ([1,2] and 12), and
    // objects followed by extra text. All of them must read as {}.
    const std::vector<std::string> damaged = {"", "{\"cut\":", "[1,2]", "12", "{} trailing", "{\"a\":1}x}"};
    for (std::size_t i = 0; i < damaged.size(); ++i) database->execute(insert, {std::to_string(i), damaged[i]});
    database->transaction([&](db::Connection& c) {
      for (std::size_t i = 0; i < damaged.size(); ++i) {
        // Dereferenced unchecked: ids "0" to "5" were inserted just above.
        const auto record = sale_json(*find_sale(c, std::to_string(i)));
        EXPECT_EQ(record["pricing"], nlohmann::json::object()) << damaged[i];
        EXPECT_EQ(record["license_payload"], nlohmann::json::object());
        EXPECT_EQ(record["company_snapshot"]["legal_name"], "A");  // the sound columns are kept
        EXPECT_EQ(record["declaration"]["version"], 1);
      }
    });
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace calvora::sales
