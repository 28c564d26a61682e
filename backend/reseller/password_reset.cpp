#include "backend/reseller/password_reset.h"

#include "backend/auth/email_address.h"
#include "backend/auth/password.h"
#include "backend/auth/rate_limiter.h"
#include "backend/mail/reseller_mail.h"
#include "backend/reseller/background_work.h"
#include "backend/reseller/password_reset_messages.h"
#include "backend/reseller/password_reset_settings.h"
#include "backend/reseller/password_reset_tokens.h"
#include "backend/http/json_reader.h"

namespace calvora::reseller {

namespace {

using http::text_field;

constexpr std::size_t kMaxLangLength = 8;
// Reset e-mails waiting to be written; the request limits keep far fewer in flight.
constexpr std::size_t kMaxQueuedResetMails = 1024;

using functions::FunctionRequest;

struct ResetDesk {
  explicit ResetDesk(std::shared_ptr<ResellerContext> context, PasswordResetSettings settings)
      : context(std::move(context)),
        per_address(settings.per_address, kResetLimitWindow),
        requests_per_client(settings.per_client, kResetLimitWindow),
        sets_per_client(settings.per_client, kResetLimitWindow),
        mails(kMaxQueuedResetMails) {}

  std::shared_ptr<ResellerContext> context;
  auth::RateLimiter per_address;
  auth::RateLimiter requests_per_client;
  auth::RateLimiter sets_per_client;
  // Last, so that it finishes its queue while the rest still exists.
  BackgroundWork mails;
};

// Looks the address up and, for an account, stores a link and its e-mail.
void send_reset_link(ResellerContext& context, const std::string& email, const std::string& lang) {
  context.database.transaction([&](db::Connection& c) {
    const auto user_id = account_id_by_email(c, email);
    if (!user_id) return;
    const auto token = issue_reset_token(c, *user_id, std::chrono::system_clock::now(), kResetLinkLifetime);
    const auto link = context.site_url + kResetLinkPath + "?token=" + token;
    context.outbox.enqueue(c, mail::password_reset_mail(email, lang, link, static_cast<int>(kResetLinkLifetime.count())));
  });
}

std::string lang_of(const nlohmann::json& body) {
  auto lang = text_field(body, "lang");
  return lang.size() <= kMaxLangLength ? lang : std::string();
}

http::Response answer(int status, bool ok, ResetMessage message, const std::string& lang) {
  return functions::function_json(status, {{"ok", ok}, {"message", reset_message(message, lang)}});
}

http::Response request_link(ResetDesk& desk, const FunctionRequest& request, const std::string& lang) {
  const auto email = auth::normalize_email(text_field(request.json, "email"));
  if (!email) return answer(400, false, ResetMessage::invalid_email, lang);
  if (!desk.requests_per_client.allow(request.client_address)) return answer(429, false, ResetMessage::too_many, lang);
  // Over the per-address limit the answer stays the same: only the e-mail is skipped.
  // The lookup and the e-mail happen after the answer, so that its timing does
  // not tell a known address from an unknown one.
  if (desk.per_address.allow(*email)) {
    desk.mails.post([context = desk.context, email = *email, lang] { send_reset_link(*context, email, lang); });
  }
  return answer(200, true, ResetMessage::requested, lang);
}

http::Response set_password(ResetDesk& desk, const FunctionRequest& request, const std::string& lang) {
  if (!desk.sets_per_client.allow(request.client_address)) return answer(429, false, ResetMessage::too_many, lang);
  const auto token = text_field(request.json, "token");
  if (!is_reset_token(token)) return answer(400, false, ResetMessage::bad_link, lang);
  const auto password = text_field(request.json, "password");
  // Checked before the token is used, so a weak choice does not cost the link.
  if (!auth::password_long_enough(password)) return answer(400, false, ResetMessage::short_password, lang);
  // Hashing is slow on purpose: done before the transaction, not inside it.
  const auto hash = auth::hash_password(password);
  auto& context = *desk.context;
  std::optional<std::string> user_id;
  const auto now = std::chrono::system_clock::now();
  context.database.transaction([&](db::Connection& c) {
    user_id = consume_reset_token(c, token, now);
    if (user_id) store_password_hash(c, *user_id, hash, now);
  });
  if (!user_id) return answer(400, false, ResetMessage::bad_link, lang);
  // Whoever held the old password loses every session it opened.
  context.accounts.end_sessions(*user_id, {}, auth::LogoutScope::global);
  return answer(200, true, ResetMessage::changed, lang);
}

}  // namespace

void add_password_reset_routes(functions::FunctionService& service, std::shared_ptr<ResellerContext> context) {
  auto desk = std::make_shared<ResetDesk>(context, password_reset_settings_from(context->environment));
  service.route("POST", "/", [desk](const FunctionRequest& request, const http::RouteMatch&) {
    const auto& body = request.json;
    const auto action = body.is_object() ? text_field(body, "action") : std::string();
    if (action == "request") return request_link(*desk, request, lang_of(body));
    if (action == "set") return set_password(*desk, request, lang_of(body));
    return functions::function_error(404, functions::kRouteNotFound);
  });
}

}  // namespace calvora::reseller
