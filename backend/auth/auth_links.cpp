// The routes behind the links in e-mails and their requests: GET|POST
// /verify (sign-up confirmation, recovery, address change), POST /recover
// and POST /resend. Part of AuthService.
#include <chrono>

#include "backend/auth/auth_errors.h"
#include "backend/auth/auth_service.h"
#include "backend/auth/confirmation.h"
#include "backend/auth/email_address.h"
#include "backend/auth/email_change.h"
#include "backend/auth/recovery_tokens.h"
#include "backend/auth/request_body.h"
#include "backend/crypto/crypto.h"
#include "backend/db/timestamps.h"
#include "backend/http/url.h"

namespace calvora::auth {

using http::ApiError;
using http::ErrorKind;
using http::Request;
using http::Response;

namespace {

// The one refusal for an unusable token on the POST route, so an unknown token and a token for
// another address read the same to the caller.
ApiError link_invalid() { return ApiError(ErrorKind::forbidden, kLinkInvalid, "otp_expired"); }

Response html_page(bool ok, const std::string& html) {
  auto response = Response::text(ok ? 200 : 400, "text/html; charset=utf-8", html);
  // The page answers a one-time link, so no cache may keep it. The policy below blocks scripts and
  // outside content and leaves only inline styles.
  response.headers.set("cache-control", "no-store");
  response.headers.set("content-security-policy", "default-src 'none'; style-src 'unsafe-inline'");
  return response;
}

std::string query_value(const std::map<std::string, std::string>& query, const char* name) {
  const auto it = query.find(name);
  return it == query.end() ? std::string() : it->second;
}

}  // namespace

std::string AuthService::safe_redirect(const std::string& requested, const std::string& fallback_path) const {
  // Only places under the site: a link must not send its session elsewhere.
  const auto& site = options_.site_url;
  // A prefix match alone would accept a longer host name that merely begins with the site's, so
  // the character after the prefix must be '/' or '?'. The size check keeps that index inside the
  // string.
  const bool under_site = requested == site || (requested.starts_with(site) && requested.size() > site.size() &&
                                                (requested[site.size()] == '/' || requested[site.size()] == '?'));
  // A '#' is refused because verify_recovery_link appends its own fragment to the result; line
  // breaks could split the Location header, and browsers may read a backslash as a slash.
  const bool clean = requested.find_first_of("#\r\n\\ ") == std::string::npos;
  return under_site && clean ? requested : site + fallback_path;
}

// Session, sign-in time and the returned record share one transaction, so either all of it happens
// or none. The record is read last to include the sign-in just noted. The id must belong to an
// existing account, since the lookup is dereferenced without a test.
std::pair<UserRecord, NewSession> AuthService::open_link_session(const std::string& user_id) {
  std::pair<UserRecord, NewSession> opened;
  accounts_.database().transaction([&](db::Connection& c) {
    opened.second = accounts_.start_session(c, user_id);
    accounts_.record_sign_in(c, user_id);
    opened.first = *accounts_.find_by_id(c, user_id);
  });
  return opened;
}

Response AuthService::link_session(const std::string& user_id) {
  const auto [user, session] = open_link_session(user_id);
  return session_response(user, session);
}

// Recovery answers with a redirect, the other types with a page. A type other than recovery and
// email_change is handled as a sign-up confirmation, and an empty token is refused without a
// lookup.
Response AuthService::verify(const Request& request) {
  const auto query = http::parse_query(request.query);
  const auto token = query_value(query, "token");
  const auto type = query_value(query, "type");
  if (type == "recovery") return verify_recovery_link(request, token);
  if (type == "email_change") {
    const auto step = token.empty() ? EmailChangeStep::invalid : confirm_email_change(accounts_, token);
    // awaiting_other counts as success: this link was accepted, and the change now waits for the
    // one sent to the other address.
    return html_page(step == EmailChangeStep::applied || step == EmailChangeStep::awaiting_other,
                     email_change_page(step));
  }
  const auto confirmed = token.empty() ? std::nullopt : accounts_.confirm(token, kConfirmationLinkLifetimeSeconds);
  return html_page(confirmed.has_value(), confirmation_page(confirmed.has_value()));
}

Response AuthService::verify_recovery_link(const Request& request, const std::string& token) {
  const auto query = http::parse_query(request.query);
  const auto target = safe_redirect(query_value(query, "redirect_to"), kRecoveryLinkPath);
  // Counted before the token is looked up, so failed guesses use up the allowance too. verify_post
  // draws on the same counter.
  if (!verify_by_client_.allow(request.client_address)) {
    throw ApiError(ErrorKind::too_many_requests, kTooManyRequests, "over_request_rate_limit");
  }
  std::optional<std::string> user_id;
  // Spending the token and marking the mailbox proven commit together, so a failure in the second
  // step does not cost the user the link.
  accounts_.database().transaction([&](db::Connection& c) {
    const auto now = std::chrono::system_clock::now();
    user_id = consume_recovery_token(c, token, now);
    if (user_id) mark_mailbox_proven(c, *user_id, now);
  });
  // 303 makes the browser fetch the target with GET. The address of this request holds the token,
  // hence no caching and no referrer.
  auto response = Response::empty(303);
  response.headers.set("cache-control", "no-store");
  response.headers.set("referrer-policy", "no-referrer");
  // A refused token still redirects, with the error in the fragment, so the page at the target can
  // show it.
  if (!user_id) {
    response.headers.set("location", target + "#error=access_denied&error_code=otp_expired&error_description=" +
                                         http::percent_encode_path(kLinkInvalid));
    return response;
  }
  // The implicit flow: the session travels in the fragment, which no server sees.
  const auto [user, session] = open_link_session(*user_id);
  // The access token is issued for the session opened just above, so it and the refresh token
  // below belong to the same session.
  const auto issued = tokens_.issue(user, session.session_id, db::now_unix_seconds());
  response.headers.set("location", target + "#access_token=" + issued.token +
                                       "&expires_at=" + std::to_string(issued.expires_at) +
                                       "&expires_in=" + std::to_string(kAccessTokenLifetimeSeconds) +
                                       "&refresh_token=" + session.refresh_token + "&token_type=bearer&type=recovery");
  return response;
}

// Each type is answered with JSON. The client's allowance is charged before the type is examined,
// so even an unknown type counts as an attempt.
Response AuthService::verify_post(const Request& request) {
  const auto body = json_body(request);
  const auto type = text_field(body, "type");
  // token_hash wins when both fields are sent; token is only the fallback.
  auto token = text_field(body, "token_hash");
  if (token.empty()) token = text_field(body, "token");
  if (!verify_by_client_.allow(request.client_address)) {
    throw ApiError(ErrorKind::too_many_requests, kTooManyRequests, "over_request_rate_limit");
  }
  if (type == "recovery") {
    // The address is optional here: without a valid one the token alone decides.
    const auto email = normalize_email(text_field(body, "email"));
    std::optional<std::string> user_id;
    accounts_.database().transaction([&](db::Connection& c) {
      const auto now = std::chrono::system_clock::now();
      user_id = consume_recovery_token(c, token, now);
      if (!user_id) return;
      // Thrown, so that the link survives a request naming another address.
      if (email && account_id_by_email(c, *email) != user_id) throw link_invalid();
      const auto user = accounts_.find_by_id(c, *user_id);
      // Also thrown inside the transaction, so the token's use is undone and a banned user's link
      // is not spent by the refusal.
      if (user->banned_at(db::now_text())) throw ApiError(ErrorKind::bad_request, kUserBanned, "user_banned");
      mark_mailbox_proven(c, *user_id, now);
    });
    // The lambda returns quietly when no token matched, and the refusal is raised here, after the
    // transaction has ended normally.
    if (!user_id) throw link_invalid();
    return link_session(*user_id);
  }
  if (type == "signup" || type == "email") {
    const auto confirmed = token.empty() ? std::nullopt : accounts_.confirm(token, kConfirmationLinkLifetimeSeconds);
    if (!confirmed) throw link_invalid();
    // confirm has already run at this point, so unlike in the recovery branch the refusal does not
    // undo it: the account is confirmed but gets no session.
    if (confirmed->banned_at(db::now_text())) throw ApiError(ErrorKind::bad_request, kUserBanned, "user_banned");
    return link_session(confirmed->id);
  }
  // No session is opened here; the reply only says whether the change is complete or still needs
  // the other link.
  if (type == "email_change") {
    const auto step = token.empty() ? EmailChangeStep::invalid : confirm_email_change(accounts_, token);
    if (step == EmailChangeStep::invalid) throw link_invalid();
    if (step == EmailChangeStep::taken) {
      throw ApiError(ErrorKind::unprocessable, "A user with this email address has already been registered",
                     "email_exists");
    }
    const char* message = step == EmailChangeStep::applied
                              ? "Email address changed"
                              : "Confirmation link accepted. Please proceed to confirm link sent to the other email";
    return Response::json(200, {{"msg", message}, {"code", 200}});
  }
  throw ApiError(ErrorKind::bad_request, "Verification type must be signup, email, recovery or email_change",
                 "validation_failed");
}

Response AuthService::recover(const Request& request) {
  const auto body = json_body(request);
  const auto email = normalize_email(text_field(body, "email"));
  if (!email) throw ApiError(ErrorKind::bad_request, kInvalidEmail, "email_address_invalid");
  // The same answer whether the address has an account or not.
  if (!recovery_.request_link(*email, request.client_address, "")) {
    throw ApiError(ErrorKind::too_many_requests, kTooManyRequests, "over_email_send_rate_limit");
  }
  return Response::json(200, nlohmann::json::object());
}

Response AuthService::resend(const Request& request) {
  const auto body = json_body(request);
  if (text_field(body, "type") != "signup") {
    throw ApiError(ErrorKind::bad_request, "Only sign-up confirmations can be sent again", "validation_failed");
  }
  const auto email = normalize_email(text_field(body, "email"));
  if (!email) throw ApiError(ErrorKind::bad_request, kInvalidEmail, "email_address_invalid");
  // Resends draw on the same counters as sign-up, so switching between the two routes gains no
  // extra attempts.
  check_rate(sign_up_by_address_, sign_up_by_client_, *email, request);
  if (!options_.confirm_email) return Response::json(200, nlohmann::json::object());
  const auto token = crypto::random_hex(kConfirmationTokenBytes);
  // The new token and its mail are written through the same connection in one transaction, so no
  // mail is queued for a token that was not stored.
  accounts_.database().transaction([&](db::Connection& c) {
    const auto user = accounts_.find_by_email(c, *email);
    if (!user || user->email_confirmed_at || user->deleted_at) return;  // answered the same
    accounts_.renew_confirmation(c, user->id, token);
    outbox_.enqueue(c, confirmation_mail(*email, confirmation_link(options_.site_url, token)));
  });
  return Response::json(200, nlohmann::json::object());
}

}  // namespace calvora::auth
