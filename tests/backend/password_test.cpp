/*
 * Checks the rules for the credentials of an account: how long a password must be, how its hash is
 * made and verified, and which email addresses are accepted and in what form. Length and email
 * cases run through tables, while the hash test makes one hash and tries right and wrong passwords
 * on it.
 */
#include "backend/auth/password.h"

#include <gtest/gtest.h>

#include "backend/auth/email_address.h"

namespace calvora::auth {
namespace {

// The limit is 12 characters of UTF-8 text. Eleven emoji take 44 bytes and are still too short, so
// a count of bytes would pass them.
TEST(PasswordRules, CountsCharactersNotBytes) {
  struct Case {
    std::string password;
    bool long_enough;
  };
  const Case cases[] = {
      {"", false},
      {"12345678901", false},
      {"123456789012", true},
      {"ééééééééééé", false},   // 11 characters, 22 bytes
      {"éééééééééééé", true},   // 12 characters
      {"密码密码密码密码密码密码", true},
      {"😀😀😀😀😀😀😀😀😀😀😀", false},  // 11 characters, 44 bytes
  };
  for (const auto& c : cases) EXPECT_EQ(password_long_enough(c.password), c.long_enough) << c.password;
}

TEST(PasswordHash, Argon2idVerifiesOnlyTheSamePassword) {
  const auto hash = hash_password("correct horse battery");
  EXPECT_TRUE(hash.starts_with("$argon2id$"));
  EXPECT_TRUE(verify_password(hash, "correct horse battery"));
  EXPECT_FALSE(verify_password(hash, "correct horse batterY"));
  EXPECT_FALSE(verify_password(hash, ""));
  // A stored value that is no hash must answer false rather than throw.
  EXPECT_FALSE(verify_password("not a hash", "correct horse battery"));
  // A fresh salt gives the same password another hash, so hashes can be checked only through
  // verify_password, not by equality.
  EXPECT_NE(hash, hash_password("correct horse battery")) << "salted";
}

// Accepted input is trimmed and lower-cased; anything else gives nullopt.
TEST(EmailAddress, NormalisesAndRejects) {
  struct Case {
    const char* input;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"Ada@Example.COM", "ada@example.com"},
      {"  ada@example.com\t", "ada@example.com"},
      {"a.b+tag@sub.example.fr", "a.b+tag@sub.example.fr"},
      {"", std::nullopt},
      {"ada", std::nullopt},
      {"@example.com", std::nullopt},
      {"ada@", std::nullopt},
      {"ada@example", std::nullopt},
      {"ada@@example.com", std::nullopt},
      {"a@b@example.com", std::nullopt},
      {"a b@example.com", std::nullopt},
      {"ada@example..com", std::nullopt},
      {".ada@example.com", std::nullopt},
      {"ada.@example.com", std::nullopt},
      {"ada@.example.com", std::nullopt},
      {"ada@example.com.", std::nullopt},
      {"ada@exa\nmple.com", std::nullopt},
      {"<ada@example.com>", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_email(c.input), c.expected) << c.input;
  // One character over the 64 that the part before the @ may have.
  EXPECT_FALSE(normalize_email(std::string(65, 'a') + "@example.com"));
  // 256 characters in all, with one domain label of 250 where 63 is the limit.
  EXPECT_FALSE(normalize_email("a@" + std::string(250, 'b') + ".com"));
}

}  // namespace
}  // namespace calvora::auth
