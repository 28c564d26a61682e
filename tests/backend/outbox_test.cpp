/*
 * Checks how a mail is written as message text, how the outbox queues it together with the
 * caller's database work, and which size limit a request body gets. A mail can be queued inside an
 * open transaction, in which case it shares that transaction's fate, or on its own. The body
 * limits are looked up by method, target and content type.
 */
#include "backend/mail/outbox.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "backend/app/service_declarations.h"
#include "backend/http/limits.h"
#include "tests/backend/scratch_database.h"

namespace calvora::mail {
namespace {

TEST(Eml, HeadersAreSafeAndTheBodyUsesCrlf) {
  const auto eml = render_eml("Calvora <no-reply@calvora.local>",
                              {"ada@example.com\r\nBcc: victim@example.com", "Bienvenue à Calvora", "line 1\nline 2"},
                              "id-1", "Tue, 15 Dec 2026 20:11:37 +0000");
  // The carriage return and the line feed each become a space, hence the two spaces. The rest of
  // the text stays in the To line as part of its value.
  EXPECT_NE(eml.find("To: ada@example.com  Bcc: victim@example.com\r\n"), std::string::npos) << "no header injection";
  EXPECT_EQ(eml.find("\r\nBcc:"), std::string::npos);
  // The subject has an accented letter, so it is written as a Base64 encoded word to keep the
  // header in ASCII.
  EXPECT_NE(eml.find("Subject: =?UTF-8?B?"), std::string::npos);
  // The body starts after the blank line; each bare line feed becomes CRLF and the last line gets
  // one too.
  EXPECT_NE(eml.find("\r\n\r\nline 1\r\nline 2\r\n"), std::string::npos);
  EXPECT_NE(eml.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
}

TEST(Eml, BareAddress) {
  EXPECT_EQ(bare_address("Calvora <no-reply@calvora.local>"), "no-reply@calvora.local");
  EXPECT_EQ(bare_address("a@b.co"), "a@b.co");
}

TEST(Outbox, AMailOfATransactionThatRollsBackLeavesNoFile) {
  testing_support::ScratchDatabase database("outbox-rollback");
  const auto folder = std::filesystem::temp_directory_path() / ("outbox-rollback-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  Outbox outbox(*database, folder, "Calvora <no-reply@calvora.local>");
  // The exception is thrown after the mail was queued, and must both undo the transaction and
  // reach the caller.
  EXPECT_THROW((*database).transaction([&](db::Connection& c) {
    outbox.enqueue(c, {"a@example.com", "Sale", "text"});
    throw std::runtime_error("the sale failed");
  }),
               std::runtime_error);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  outbox.enqueue({"b@example.com", "Sale", "text"});
  const auto pending = outbox.pending(10);
  // One entry, not two: the first mail's row went with the rollback.
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(pending.front().eml_file));
  std::filesystem::remove_all(folder);
}

TEST(BodyLimits, UploadsMayBeLargerThanJson) {
  struct Case {
    const char* method;
    const char* target;
    const char* type;
    std::size_t limit;
  };
  // Neighbouring routes differ: the proof upload gets the large limit and activate does not, and
  // signing stays small although it shares its prefix with object uploads. The PUT row shows that
  // an upload route needs no content type, and the GET row that a multipart type alone does not
  // raise the limit.
  const Case cases[] = {
      {"POST", "/auth/v1/signup", "application/json", http::kMaxJsonBodyBytes},
      {"POST", "/functions/v1/calvora-reseller/proof", "multipart/form-data; boundary=x", http::kMaxUploadBodyBytes},
      {"POST", "/functions/v1/calvora-reseller/activate", "application/json", http::kMaxJsonBodyBytes},
      {"POST", "/storage/v1/object/calvora/x.exe", "application/octet-stream", http::kMaxUploadBodyBytes},
      {"PUT", "/storage/v1/object/calvora/x.exe", "", http::kMaxUploadBodyBytes},
      {"POST", "/storage/v1/object/sign/calvora/x.exe", "application/json", http::kMaxJsonBodyBytes},
      {"GET", "/storage/v1/object/calvora/x.exe", "multipart/form-data", http::kMaxJsonBodyBytes},
  };
  // The limits as the server sets them, from the routes each module declares.
  const auto limits = app::service_body_limits();
  for (const auto& c : cases) EXPECT_EQ(limits.limit_for(c.method, c.target, c.type), c.limit) << c.target;
}

}  // namespace
}  // namespace calvora::mail
