/*
 * Checks the signing and verifying of HS256 tokens, the strict base64url coding they are written
 * in, and the access tokens issued to signed-in users. Tokens are either signed by the code under
 * test or put together by hand, which allows headers and payloads that are wrong in one chosen
 * way. The current time is passed in as an argument, so expiry is tested at exact seconds without
 * waiting or reading a clock. A refused token has no claims, and verify_jwt also gives the reason.
 */
#include "backend/auth/jwt.h"

#include <gtest/gtest.h>

#include "backend/crypto/crypto.h"

namespace calvora::auth {
namespace {

// The hand-written payloads below repeat this number as text: 1800000060 is kNow + 60 and
// 1800000000 is kNow itself. Change them together.
constexpr std::int64_t kNow = 1'800'000'000;
const std::string kSecret = "test-secret-of-some-length";

std::string part(const std::string& text) { return crypto::base64url_encode(text); }

// The signature covers the encoded header, the dot and the encoded payload, not the raw JSON.
// Passing another secret gives a token that is well formed but fails the signature check.
std::string assemble(const std::string& header, const std::string& payload, const std::string& secret = kSecret) {
  const auto head = part(header) + "." + part(payload);
  return head + "." + crypto::base64url_encode(crypto::hmac_sha256(secret, head));
}

TEST(Jwt, SignedTokensVerifyAndKeepTheirClaims) {
  const nlohmann::json claims{{"sub", "u1"}, {"aud", "authenticated"}, {"exp", kNow + 60}};
  const auto token = sign_jwt(claims, kSecret);
  // Base64url parts are written without padding, so no equals sign may appear.
  EXPECT_EQ(token.find('='), std::string::npos);
  const auto result = verify_jwt(token, kSecret, {kNow, std::string("authenticated")});
  ASSERT_TRUE(result.claims);
  EXPECT_EQ((*result.claims)["sub"], "u1");
}

TEST(Jwt, RejectsEachKindOfBadToken) {
  const std::string header = R"({"alg":"HS256","typ":"JWT"})";
  const std::string payload = R"({"sub":"u1","aud":"authenticated","exp":1800000060})";
  // A token that is correct in each respect; the cases about the number of parts and padding are
  // made by cutting or extending it.
  const auto good = assemble(header, payload);
  struct Case {
    const char* name;
    std::string token;
    JwtFailure failure;
  };
  // Most cases carry a correct signature, so the expected reason must come from the header or the
  // claims. The HS512 token, for example, is really signed with HMAC-SHA256 and is refused for
  // what its header says. An exp equal to the current second already counts as expired, and an exp
  // written as text is malformed even though its number lies in the future.
  const Case cases[] = {
      {"other secret", assemble(header, payload, "other"), JwtFailure::bad_signature},
      {"alg none", part(R"({"alg":"none"})") + "." + part(payload) + ".", JwtFailure::wrong_algorithm},
      {"alg HS512", assemble(R"({"alg":"HS512"})", payload), JwtFailure::wrong_algorithm},
      {"no alg", assemble(R"({"typ":"JWT"})", payload), JwtFailure::wrong_algorithm},
      {"expired", assemble(header, R"({"aud":"authenticated","exp":1800000000})"), JwtFailure::expired},
      {"exp as text", assemble(header, R"({"aud":"authenticated","exp":"1900000000"})"), JwtFailure::malformed},
      {"no exp", assemble(header, R"({"aud":"authenticated"})"), JwtFailure::malformed},
      {"wrong audience", assemble(header, R"({"aud":"anon","exp":1800000060})"), JwtFailure::wrong_audience},
      {"no audience", assemble(header, R"({"exp":1800000060})"), JwtFailure::wrong_audience},
      {"two parts", good.substr(0, good.rfind('.')), JwtFailure::malformed},
      {"four parts", good + ".x", JwtFailure::malformed},
      {"padded", good + "=", JwtFailure::malformed},
      {"payload not JSON", assemble(header, "not json"), JwtFailure::malformed},
      {"payload an array", assemble(header, "[1]"), JwtFailure::malformed},
      {"empty", "", JwtFailure::malformed},
  };
  for (const auto& c : cases) {
    const auto result = verify_jwt(c.token, kSecret, {kNow, std::string("authenticated")});
    EXPECT_FALSE(result.claims) << c.name;
    EXPECT_EQ(result.failure, c.failure) << c.name;
  }
}

TEST(Jwt, AudienceMayBeAList) {
  // One matching entry in the list is enough. With nullopt as the expected audience, the claim is
  // not compared.
  const auto token = assemble(R"({"alg":"HS256"})", R"({"aud":["x","authenticated"],"exp":1800000060})");
  EXPECT_TRUE(verify_jwt(token, kSecret, {kNow, std::string("authenticated")}).claims);
  EXPECT_TRUE(verify_jwt(token, kSecret, {kNow, std::nullopt}).claims);
}

TEST(Base64Url, RoundTripsAndIsStrict) {
  // Lengths 0 to 6 cover each remainder modulo 3, and so each possible ending of the encoded text.
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  const std::string texts[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\xfe", 3)};
  for (const auto& text : texts) {
    EXPECT_EQ(crypto::base64url_decode(crypto::base64url_encode(text)), text);
  }
  // The bits of FB FF split into 62, 63 and, with two zero bits added, 60, which are written as
  // "-", "_" and "8".
  EXPECT_EQ(crypto::base64url_encode("\xfb\xff"), "-_8");
  for (const char* bad : {"a", "ab=", "a+b/", "a b", "Zm9v!"}) EXPECT_FALSE(crypto::base64url_decode(bad)) << bad;
  // "Zh" holds 12 bits: the first 8 are the letter f and the last 4 are 0001. The encoder would
  // write "Zg", so accepting "Zh" would give one value two spellings.
  EXPECT_FALSE(crypto::base64url_decode("Zh")) << "non-zero leftover bits";
}

}  // namespace
}  // namespace calvora::auth

#include "backend/auth/access_tokens.h"

namespace calvora::auth {
namespace {

UserRecord sample_user(bool admin) {
  UserRecord user;
  user.id = "3f1c-user";
  user.email = "ada@example.com";
  user.is_admin = admin;
  user.user_metadata = {{"display_name", "Ada"}};
  return user;
}

TEST(AccessTokens, IssueThenVerifyCarriesTheCaller) {
  const AccessTokens tokens("secret-1", "http://127.0.0.1:54321/auth/v1");
  const auto issued = tokens.issue(sample_user(true), "session-9", kNow);
  EXPECT_EQ(issued.expires_at, kNow + kAccessTokenLifetimeSeconds);
  const auto user = tokens.verify(issued.token, kNow + 1);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->id, "3f1c-user");
  EXPECT_EQ(user->session_id, "session-9");
  EXPECT_TRUE(user->is_admin);
  EXPECT_FALSE(tokens.verify(tokens.issue(sample_user(false), "s", kNow).token, kNow)->is_admin);
}

// The token is accepted first, so the later calls ask about one that has been seen before. Expiry
// must be compared on each call, and the second expires_at itself is already too late.
TEST(AccessTokens, AVerifiedTokenStillExpires) {
  const AccessTokens tokens("secret-1", "issuer");
  const auto issued = tokens.issue(sample_user(false), "s", kNow);
  ASSERT_TRUE(tokens.verify(issued.token, kNow));  // now remembered
  EXPECT_FALSE(tokens.verify(issued.token, issued.expires_at));
  EXPECT_FALSE(tokens.verify(issued.token, issued.expires_at + 10)) << "and stays expired once forgotten";
}

TEST(AccessTokens, OtherSecretsAndStorageTokensAreNotAccessTokens) {
  const AccessTokens tokens("secret-1", "issuer");
  const AccessTokens other("secret-2", "issuer");
  // Both objects share the issuer, so the secret alone makes the difference.
  EXPECT_FALSE(tokens.verify(other.issue(sample_user(false), "s", kNow).token, kNow));
  // Signed with the same secret and not yet expired, so the signature and time pass and the
  // missing claims must cause the refusal.
  const auto link_token = sign_jwt({{"url", "calvora/x.exe"}, {"exp", kNow + 60}}, "secret-1");
  EXPECT_FALSE(tokens.verify(link_token, kNow)) << "no audience, role or session";
  const auto no_session = sign_jwt({{"sub", "u"}, {"aud", "authenticated"}, {"role", "authenticated"}, {"exp", kNow + 60}}, "secret-1");
  EXPECT_FALSE(tokens.verify(no_session, kNow));
}

}  // namespace
}  // namespace calvora::auth
