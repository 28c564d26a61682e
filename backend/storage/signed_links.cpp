/*
 * Makes and checks links whose token is a JWT signed with secret_ and bound to one object. Both
 * URL builders call token with the current time, and verify rebuilds the same "<bucket>/<name>"
 * text to compare.
 */
#include "backend/storage/signed_links.h"

#include "backend/auth/jwt.h"
#include "backend/db/timestamps.h"
#include "backend/http/url.h"

namespace calvora::storage {

std::string SignedLinks::token(std::string_view bucket, std::string_view name, std::int64_t expires_in,
                               std::int64_t now) const {
  // Times are Unix seconds: now 1000 and expires_in 60 give exp 1060.
  const nlohmann::json claims{{"url", std::string(bucket) + "/" + std::string(name)},
                              {"iat", now},
                              {"exp", now + expires_in}};
  return auth::sign_jwt(claims, secret_);
}

bool SignedLinks::verify(std::string_view token, std::string_view bucket, std::string_view name,
                         std::int64_t now) const {
  const auto result = auth::verify_jwt(token, secret_, auth::JwtCheck{now, std::nullopt});
  if (!result.claims) return false;
  // A good signature is not enough: a token for "docs/a.pdf" must not open "docs/b.pdf". The type
  // is tested before get, which throws on a non-string.
  const auto url = result.claims->find("url");
  return url != result.claims->end() && url->is_string() &&
         url->get<std::string>() == std::string(bucket) + "/" + std::string(name);
}

std::string SignedLinks::relative_url(std::string_view bucket, std::string_view name, std::int64_t expires_in) const {
  return "/object/sign/" + std::string(bucket) + "/" + std::string(name) +
         "?token=" + token(bucket, name, expires_in, db::now_unix_seconds());
}

// Only the path is percent-encoded; the token keeps the decoded name, because signed_object
// decodes the path before verifying.
std::string SignedLinks::absolute_url(std::string_view site_url, std::string_view bucket, std::string_view name,
                                      std::int64_t expires_in) const {
  return std::string(site_url) + "/storage/v1/object/sign/" + std::string(bucket) + "/" +
         http::percent_encode_path(name) + "?token=" + token(bucket, name, expires_in, db::now_unix_seconds());
}

}  // namespace calvora::storage
