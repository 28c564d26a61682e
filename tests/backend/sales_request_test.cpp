/*
 * Checks the rules around recording a sale that need no database: reading an activation body, the
 * digest that identifies its content, recognising a proof's type, reading settings, the list's
 * page number and the format of invoice numbers. The activation tests start from good_body and
 * change it against the fixed clock kNow, so the verdict rests on the changed field and not on the
 * day of the run. Settings are read through a lookup function, which lets the test supply a map
 * instead of the real environment.
 */
#include <gtest/gtest.h>

#include "backend/http/api_error.h"
#include "backend/sales/activation_request.h"
#include "backend/sales/activation_steps.h"
#include "backend/sales/licence_terms.h"
#include "backend/sales/proofs.h"
#include "backend/sales/sales_list.h"
#include "backend/sales/sales_messages.h"
#include "backend/sales/sales_settings.h"

namespace calvora::sales {
namespace {

// Noon UTC on the 10th is 02:00 on the 11th at UTC+14, so a transfer dated the 12th is still in
// the future everywhere and is refused below.
const auto kNow = *parse_time("2026-03-10T12:00:00.000Z");

// A body that is accepted but not yet normalised: the spaces around the first name and the
// capitals and trailing space in the email are there for the tests to see removed. It has no
// transfer_reference, which is allowed, whereas an empty one is refused.
nlohmann::json good_body() {
  return {{"id", "0b0f6c1e-3a7d-4b8e-9f10-2c3d4e5f6a7b"},
          {"first_name", " Marie "},
          {"last_name", "Curie"},
          {"email", "Marie@Example.com "},
          {"kind", "new"},
          {"plan", "start"},
          {"proof_id", "1b0f6c1e-3a7d-4b8e-9f10-2c3d4e5f6a7b"},
          {"transfer_date", "2026-03-10"},
          {"transfer_cents", 80784},
          {"attested", true},
          {"terms_version", "2025-01"},
          {"language", "fr"}};
}

// Some fields have two messages: a null or empty proof_id asks for an upload, a malformed one is
// called invalid. Amounts must be whole, non-negative JSON numbers, so "80784", -1 and 807.84 all
// fail. 2026-02-29 has the right shape but is no date, as 2026 is not a leap year.
TEST(ActivationRequest, RefusesEachBadFieldWithItsMessage) {
  struct Case {
    const char* field;
    nlohmann::json value;
    const char* message;
  } cases[] = {
      {"id", "0B0F6C1E-3A7D-4B8E-9F10-2C3D4E5F6A7B", kInvalidActivation},
      {"id", 42, kInvalidActivation},
      {"first_name", "", kEnterNames},
      {"last_name", std::string(81, 'x'), kEnterNames},
      {"last_name", "Cu\nrie", kEnterNames},
      {"email", "marie", kInvalidCustomerEmail},
      {"kind", "gift", kInvalidLicence},
      {"plan", "", kInvalidLicence},
      {"proof_id", nullptr, kUploadProofFirst},
      {"proof_id", "", kUploadProofFirst},
      {"proof_id", "../../secrets", kInvalidProof},
      {"transfer_date", "2026-03-12", kTransferDate},
      {"transfer_date", "2026-02-29", kTransferDate},
      {"transfer_date", "10/03/2026", kTransferDate},
      {"transfer_cents", "80784", kTransferAmount},
      {"transfer_cents", -1, kTransferAmount},
      {"transfer_cents", 807.84, kTransferAmount},
      {"attested", "true", kAcceptDeclaration},
      {"terms_version", "2024-01", kAcceptDeclaration},
      {"terms_version", 2025, kAcceptDeclaration},
      {"transfer_reference", "", kEnterReference},
  };
  for (const auto& c : cases) {
    auto body = good_body();
    body[c.field] = c.value;
    try {
      parse_activation(body, "2025-01", kNow);
      // Reached when parsing returns instead of throwing. The failure is not fatal, so the
      // remaining rows still run.
      ADD_FAILURE() << c.field << " = " << c.value.dump() << " was accepted";
    } catch (const http::ApiError& e) {
      EXPECT_EQ(e.client_message(), c.message) << c.field << " = " << c.value.dump();
    }
  }
}

TEST(ActivationRequest, NormalisesAndRecognisesResumes) {
  const auto parsed = parse_activation(good_body(), "2025-01", kNow);
  ASSERT_TRUE(parsed.request);
  EXPECT_EQ(parsed.request->first_name, "Marie");
  EXPECT_EQ(parsed.request->email, "marie@example.com");
  EXPECT_EQ(parsed.request->language, "fr");

  // A body with nothing but an id is a resume: the id comes back and the request stays empty, so
  // callers must test request before using it.
  const auto resume = parse_activation({{"id", good_body()["id"]}}, "2025-01", kNow);
  EXPECT_FALSE(resume.request);
  EXPECT_EQ(resume.id, good_body()["id"]);

  // Tomorrow in UTC is still today east of it (UTC+14 at most).
  auto late = good_body();
  // At 10:30 UTC it is already 00:30 on the 11th at UTC+14, so this date is accepted.
  late["transfer_date"] = "2026-03-11";
  EXPECT_TRUE(parse_activation(late, "2025-01", *parse_time("2026-03-10T10:30:00.000Z")).request);
}

TEST(ActivationRequest, DigestSeesEveryField) {
  const auto base = request_digest(*parse_activation(good_body(), "2025-01", kNow).request);
  // Differs from good_body in spacing and capitals alone. The digest is taken from the parsed
  // request, so both spellings must give the same one.
  auto same = good_body();
  same["email"] = "marie@example.com";
  same["first_name"] = "Marie";
  EXPECT_EQ(request_digest(*parse_activation(same, "2025-01", kNow).request), base);
  // The values are all acceptable ones, since the parsed request is dereferenced unchecked below.
  // Spelling out the first pair's type lets the compiler deduce the list; the other rows convert
  // to it.
  for (const auto& [field, value] : {std::pair<const char*, nlohmann::json>{"last_name", "Sklodowska"},
                                     {"plan", "pro"},
                                     {"kind", "renewal"},
                                     {"transfer_cents", 1},
                                     {"transfer_date", "2026-03-09"},
                                     {"proof_id", "2b0f6c1e-3a7d-4b8e-9f10-2c3d4e5f6a7b"}}) {
    auto body = good_body();
    body[field] = value;
    EXPECT_NE(request_digest(*parse_activation(body, "2025-01", kNow).request), base) << field;
  }
}

// The signature must be complete and at the very start: "%PDF" alone and the first four of PNG's
// eight bytes are refused, and so is "%PDF-" after other text.
TEST(Proofs, RecognisedByTheirFirstBytes) {
  struct Case {
    std::string bytes;
    std::optional<std::string> type;
  } cases[] = {
      {"%PDF-1.7\n", "application/pdf"},
      {std::string("\x89PNG\r\n\x1a\n....", 12), "image/png"},
      {std::string("\xFF\xD8\xFF\xE0", 4), "image/jpeg"},
      {"GIF89a", std::nullopt},
      {"%PDF", std::nullopt},
      {std::string("\x89PNG", 4), std::nullopt},
      {"", std::nullopt},
      {"<html>%PDF-", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_proof_type(c.bytes), c.type) << c.bytes;
}

TEST(SalesSettings, ReadsTuningAndFaultsOnlyWithTestHooks) {
  // Stands in for the environment. The inner lambda holds its own copy of the map, so it stays
  // valid after the argument is gone.
  const auto lookup = [](std::map<std::string, std::string> values) {
    return [values](const char* name) -> std::optional<std::string> {
      const auto found = values.find(name);
      return found == values.end() ? std::nullopt : std::optional(found->second);
    };
  };
  const auto defaults = sales_settings_from(lookup({}), false);
  EXPECT_EQ(defaults.volume_threshold, 5);
  EXPECT_EQ(defaults.volume_bonus_bps, 300);
  EXPECT_FALSE(defaults.fault);

  // Without test hooks the variable is ignored, not refused; the same variable takes effect on the
  // next line.
  EXPECT_FALSE(sales_settings_from(lookup({{"CALVORA_TEST_FAIL_STEP", "account"}}), false).fault);
  const auto failing = sales_settings_from(lookup({{"CALVORA_TEST_FAIL_STEP", "invoice_pdf"}}), true).fault;
  ASSERT_TRUE(failing);
  EXPECT_EQ(failing->step, Step::invoice_pdf);
  EXPECT_EQ(failing->mode, FaultMode::fail);

  // Hooks are on so that the last row, a test variable naming no step, is read at all. A threshold
  // of 0 is a number and still refused.
  for (const auto& [name, value] : {std::pair<const char*, const char*>{"CALVORA_VOLUME_THRESHOLD", "0"},
                                    {"CALVORA_VOLUME_BONUS_BPS", "abc"},
                                    {"CALVORA_PROOF_DAILY_LIMIT", "-3"},
                                    {"CALVORA_TEST_CRASH_STEP", "everything"}}) {
    try {
      sales_settings_from(lookup({{name, value}}), true);
      ADD_FAILURE() << name << " accepted " << value;
    } catch (const std::invalid_argument& e) {
      // The message must contain the variable's name, so whoever starts the server can tell which
      // setting was rejected.
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos);
    }
  }
}

TEST(SalesList, PageQuery) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> page;
  } cases[] = {{"", 0}, {"0", 0}, {"7", 7}, {"-1", std::nullopt}, {"1e3", std::nullopt}, {"x", std::nullopt},
               {"99999999999", std::nullopt}};
  // The whole text must be a number, so "1e3" is refused and not read as 1. 99999999999 would fit
  // in 64 bits, yet is refused as too large a page. Empty text counts as page 0, like a missing
  // parameter.
  for (const auto& c : cases) EXPECT_EQ(sales_page({{"page", c.text}}), c.page) << c.text;
  EXPECT_EQ(sales_page({}), 0);
}

TEST(InvoiceNumbers, ZeroPaddedPerYear) {
  // The counter is padded to six digits: 1 becomes 000001, while 123456 needs no padding.
  EXPECT_EQ(invoice_number(2026, 1), "CV-2026-000001");
  EXPECT_EQ(invoice_number(2027, 123456), "CV-2027-123456");
}

}  // namespace
}  // namespace calvora::sales
