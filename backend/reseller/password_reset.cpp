/*
 * Handles both halves of a password reset behind one POST route, where the body's action picks
 * asking for a link or setting the new password. Setting runs its checks from cheap to costly,
 * hashes, then uses up the token and stores the hash in one transaction. Sessions are ended after
 * that has committed.
 */
#include "backend/reseller/password_reset.h"

#include "backend/auth/email_address.h"
#include "backend/auth/password.h"
#include "backend/auth/recovery_tokens.h"
#include "backend/http/json_reader.h"
#include "backend/reseller/password_reset_messages.h"

namespace calvora::reseller {

namespace {

using http::text_field;

constexpr std::size_t kMaxLangLength = 8;

using functions::FunctionRequest;

// An overlong language is dropped rather than refused, so it cannot block a reset.
std::string lang_of(const nlohmann::json& body) {
  auto lang = text_field(body, "lang");
  return lang.size() <= kMaxLangLength ? lang : std::string();
}

http::Response answer(int status, bool ok, ResetMessage message, const std::string& lang) {
  return functions::function_json(status, {{"ok", ok}, {"message", reset_message(message, lang)}});
}

http::Response request_link(ResellerContext& context, const FunctionRequest& request, const std::string& lang) {
  const auto email = auth::normalize_email(text_field(request.json, "email"));
  if (!email) return answer(400, false, ResetMessage::invalid_email, lang);
  // A false result is answered as too many requests; the client address is passed along with the
  // e-mail.
  if (!context.recovery.request_link(*email, request.client_address, lang)) {
    return answer(429, false, ResetMessage::too_many, lang);
  }
  return answer(200, true, ResetMessage::requested, lang);
}

http::Response set_password(ResellerContext& context, const FunctionRequest& request, const std::string& lang) {
  // Asked before the token is looked at, so attempts with malformed tokens go through the limit
  // too.
  if (!context.recovery.allow_attempt(request.client_address)) return answer(429, false, ResetMessage::too_many, lang);
  const auto token = text_field(request.json, "token");
  // Turns away text that is not shaped like a token before any hashing or database work is spent
  // on it.
  if (!auth::is_recovery_token(token)) return answer(400, false, ResetMessage::bad_link, lang);
  const auto password = text_field(request.json, "password");
  // Checked before the token is used, so a weak choice does not cost the link.
  if (!auth::password_long_enough(password)) return answer(400, false, ResetMessage::short_password, lang);
  // Hashing is slow on purpose: done before the transaction, not inside it.
  const auto hash = auth::hash_password(password);
  std::optional<std::string> user_id;
  const auto now = std::chrono::system_clock::now();
  // Using the token and storing the hash stand or fall together: if storing throws, the token is
  // not spent.
  context.database.transaction([&](db::Connection& c) {
    user_id = auth::consume_recovery_token(c, token, now);
    if (user_id) auth::store_recovered_password(c, *user_id, hash, now);
  });
  // A well-formed token that yields no user gets the same answer as a malformed one, and the hash
  // is discarded.
  if (!user_id) return answer(400, false, ResetMessage::bad_link, lang);
  // Whoever held the old password loses every session it opened.
  context.accounts.end_sessions(*user_id, {}, auth::LogoutScope::global);
  return answer(200, true, ResetMessage::changed, lang);
}

}  // namespace

void add_password_reset_routes(functions::FunctionService& service, std::shared_ptr<ResellerContext> context) {
  service.route("POST", "/", [context](const FunctionRequest& request, const http::RouteMatch&) {
    const auto& body = request.json;
    // A body that is not an object leaves action empty and ends in the 404 below, as an unknown
    // action does.
    const auto action = body.is_object() ? text_field(body, "action") : std::string();
    if (action == "request") return request_link(*context, request, lang_of(body));
    if (action == "set") return set_password(*context, request, lang_of(body));
    return functions::function_error(404, functions::kRouteNotFound);
  });
}

}  // namespace calvora::reseller
