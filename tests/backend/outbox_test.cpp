#include "backend/mail/outbox.h"

#include <gtest/gtest.h>

#include "backend/app/service_declarations.h"
#include "backend/http/limits.h"

namespace calvora::mail {
namespace {

TEST(Eml, HeadersAreSafeAndTheBodyUsesCrlf) {
  const auto eml = render_eml("Calvora <no-reply@calvora.local>",
                              {"ada@example.com\r\nBcc: victim@example.com", "Bienvenue à Calvora", "line 1\nline 2"},
                              "id-1", "Tue, 15 Dec 2026 20:11:37 +0000");
  EXPECT_NE(eml.find("To: ada@example.com  Bcc: victim@example.com\r\n"), std::string::npos) << "no header injection";
  EXPECT_EQ(eml.find("\r\nBcc:"), std::string::npos);
  EXPECT_NE(eml.find("Subject: =?UTF-8?B?"), std::string::npos);
  EXPECT_NE(eml.find("\r\n\r\nline 1\r\nline 2\r\n"), std::string::npos);
  EXPECT_NE(eml.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
}

TEST(Eml, BareAddress) {
  EXPECT_EQ(bare_address("Calvora <no-reply@calvora.local>"), "no-reply@calvora.local");
  EXPECT_EQ(bare_address("a@b.co"), "a@b.co");
}

TEST(BodyLimits, UploadsMayBeLargerThanJson) {
  struct Case {
    const char* method;
    const char* target;
    const char* type;
    std::size_t limit;
  };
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
