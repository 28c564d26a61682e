/*
 * Answers the account endpoints and gives the rest of the server its check of bearer tokens.
 * handle() picks a handler by method and path, and a handler refuses by throwing ApiError, which
 * handle() turns into the reply. The sign-up and password handlers count the attempt first, then
 * do the slow password work, and only then open the transaction that writes. A session started or
 * rotated in the store leaves through session_response(), which signs the access token for it.
 */
#include "backend/auth/auth_service.h"

#include "backend/auth/auth_errors.h"
#include "backend/auth/confirmation.h"
#include "backend/crypto/crypto.h"
#include "backend/auth/email_address.h"
#include "backend/auth/password.h"
#include "backend/db/timestamps.h"
#include "backend/http/url.h"
#include "backend/http/json_reader.h"
#include "backend/auth/request_body.h"

namespace calvora::auth {

using http::ApiError;
using http::ErrorKind;
using http::Request;
using http::Response;

namespace {

// The normalized form is what sign_up() uses for the rate limits, the lookup and the new account,
// so spellings that normalize alike count as one address.
std::string checked_email(const nlohmann::json& body) {
  auto email = normalize_email(text_field(body, "email"));
  if (!email) throw ApiError(ErrorKind::bad_request, kInvalidEmail, "email_address_invalid");
  return *email;
}

// Called before hash_password(), so a password that is refused costs no hashing.
void check_password(const std::string& password) {
  if (!password_long_enough(password)) throw ApiError(ErrorKind::unprocessable, kPasswordTooShort, "weak_password");
}

// One error for a malformed address, an unknown or deleted account and a wrong password, so the
// reply does not tell which addresses have an account.
ApiError invalid_credentials() { return ApiError(ErrorKind::bad_request, kInvalidCredentials, "invalid_credentials"); }

}  // namespace

// The accounts, tokens, keys and outbox are kept by reference and must outlive the service.
// Members are initialized in the order the class declares them, not in the order of this list:
// options_ has to stay ahead of the limiters and recovery_, which read it, and recovery_ ahead of
// admin_. The limits are read from options_ because the parameter has been moved from by then.
AuthService::AuthService(AccountStore& accounts, const AccessTokens& tokens, const ApiKeys& keys,
                         mail::Outbox& outbox, AuthOptions options)
    : accounts_(accounts),
      tokens_(tokens),
      keys_(keys),
      outbox_(outbox),
      options_(std::move(options)),
      sign_in_by_address_and_client_(accounts_.database(), "sign_in_address_client", options_.limits.sign_in_per_address_and_client, options_.limits.window),
      sign_in_by_address_(accounts_.database(), "sign_in_address", options_.limits.sign_in_per_address, options_.limits.window),
      sign_in_by_client_(accounts_.database(), "sign_in_client", options_.limits.sign_in_per_client, options_.limits.window),
      sign_up_by_address_(accounts_.database(), "sign_up_address", options_.limits.sign_up_per_address, options_.limits.window),
      sign_up_by_client_(accounts_.database(), "sign_up_client", options_.limits.sign_up_per_client, options_.limits.window),
      verify_by_client_(accounts_.database(), "verify_client", options_.limits.sign_in_per_client, options_.limits.window),
      email_change_by_user_(accounts_.database(), "email_change_user", options_.limits.sign_up_per_address, options_.limits.window),
      recovery_(accounts_.database(), outbox_, options_.site_url, options_.recovery),
      admin_(accounts_, keys_, recovery_, options_.site_url, options_.account_in_use) {
  // Adapts a member function to the router's handler type and drops the route match. The handlers
  // capture this, so they are valid only while the service stays at its address.
  auto bind = [this](Response (AuthService::*method)(const Request&)) {
    return [this, method](const Request& request, const http::RouteMatch&) { return (this->*method)(request); };
  };
  router_.add("POST", "/signup", bind(&AuthService::sign_up));
  router_.add("POST", "/token", bind(&AuthService::token));
  router_.add("GET", "/user", bind(&AuthService::user));
  router_.add("PUT", "/user", bind(&AuthService::update_user));
  router_.add("POST", "/logout", bind(&AuthService::logout));
  router_.add("GET", "/verify", bind(&AuthService::verify));
  router_.add("POST", "/verify", bind(&AuthService::verify_post));
  router_.add("POST", "/recover", bind(&AuthService::recover));
  router_.add("POST", "/resend", bind(&AuthService::resend));
  router_.add("GET", "/settings", [this](const Request&, const http::RouteMatch&) { return settings(); });
  router_.add("GET", "/health", [](const Request&, const http::RouteMatch&) {
    return Response::json(200, {{"name", "calvora-auth"}, {"description", "calvora-backend auth"}});
  });
}

// Only ApiError becomes a reply here; any other exception passes through to the caller.
Response AuthService::handle(const Request& request, std::string_view path) {
  Response response;
  try {
    // A lambda because the key is checked at two points: before anything else for admin paths, but
    // after the route lookup for the others.
    const auto check_key = [&] {
      const auto key = keys_.of_request(request);
      if (key == KeyKind::missing) throw ApiError(ErrorKind::unauthorized, "No API key found in request", "no_api_key");
      if (key == KeyKind::invalid) throw ApiError(ErrorKind::unauthorized, "Invalid API key", "invalid_api_key");
    };
    // The trailing slash matters: "/admin/users" goes to the admin API, while plain "/admin" goes
    // to the router and is not found.
    if (path.starts_with("/admin/")) {
      check_key();
      response = admin_.handle(request, path);
    } else {
      // The lookup comes before the key check, so an unknown path or a wrong method is reported as
      // such even to a caller without a key.
      const auto found = router_.find(request.method, path);
      if (!found.handler) {
        throw found.path_known ? ApiError(ErrorKind::method_not_allowed, "Method not allowed", "method_not_allowed")
                               : ApiError(ErrorKind::not_found, "Not found", "not_found");
      }
      // The links in e-mails are opened without the API key.
      if (!(path == "/verify" && request.method != "POST")) check_key();
      // Handlers that need a signed-in user check the bearer token themselves; the API key alone
      // says nothing about the user.
      response = (*found.handler)(request, found.match);
    }
  } catch (const ApiError& error) {
    return render_auth_error(error);
  }
  add_auth_headers(response);
  return response;
}

// Makes no store lookup, so a token whose session was revoked still passes; session_caller() adds
// that check.
std::optional<VerifiedUser> AuthService::verify_token_only(const Request& request) const {
  const auto token = bearer_token(request);
  if (token.empty()) return std::nullopt;
  return tokens_.verify(token, db::now_unix_seconds());
}

// An empty, invalid, expired or revoked token all give nullopt. A caller that must tell an expired
// token from no valid one needs check_bearer().
std::optional<VerifiedUser> AuthService::verify_access_token(std::string_view token) const {
  if (token.empty()) return std::nullopt;
  auto user = tokens_.verify(token, db::now_unix_seconds());
  if (user && accounts_.session_revoked(user->session_id)) return std::nullopt;
  return user;
}

// Has three results: a user, an expired token, or the default value for a token that is missing or
// fails for another reason. A revoked session is reported as an expired token.
BearerCheck AuthService::check_bearer(const Request& request, SessionCheck session) const {
  const auto token = bearer_token(request);
  if (token.empty()) return {};
  // One reading of the clock serves verify() and expired(), so both judge the token at the same
  // second.
  const auto now = db::now_unix_seconds();
  if (auto user = tokens_.verify(token, now)) {
    // In this mode session_revoked() is not asked. The flag session_unchecked passes that on, so
    // whoever receives the result must not take the session as confirmed.
    if (session == SessionCheck::route) {
      if (accounts_.session_known_revoked(user->session_id)) return BearerCheck::expired_token();
      BearerCheck check(std::move(user));
      check.session_unchecked = true;
      return check;
    }
    if (accounts_.session_revoked(user->session_id)) return BearerCheck::expired_token();
    return BearerCheck(std::move(user));
  }
  // Reached only when verify() has refused the token; this separates one that ran out from one
  // that was never acceptable.
  if (tokens_.expired(token, now)) return BearerCheck::expired_token();
  return {};
}

void AuthService::check_rate(RateLimiter& per_address, RateLimiter& per_client, const std::string& email,
                             const Request& request) {
  // Both are counted, so that one client cannot spread over many addresses
  // and many clients cannot share one address.
  const bool address_ok = per_address.allow(email);
  // Called in a statement of its own: joined to the first call with &&, it would be skipped
  // whenever the address was refused, and this limiter would miss the attempt.
  const bool client_ok = per_client.allow(request.client_address);
  if (!address_ok || !client_ok) {
    throw ApiError(ErrorKind::too_many_requests, kTooManyRequests, "over_request_rate_limit");
  }
}

// Applies three limits to each attempt: the address and client together, the address from all
// clients, and the client over all addresses. As in check_rate(), all are asked before any
// refusal.
void AuthService::check_sign_in_rate(const std::string& email, const Request& request) {
  // The client address cannot hold a line break, nor can a normalized e-mail address.
  const bool pair_ok = sign_in_by_address_and_client_.allow(email + '\n' + request.client_address);
  // Sees guesses at one account spread over many clients, which the pair limit counts under
  // separate keys.
  const bool address_ok = sign_in_by_address_.allow(email);
  const bool client_ok = sign_in_by_client_.allow(request.client_address);
  if (!pair_ok || !address_ok || !client_ok) {
    throw ApiError(ErrorKind::too_many_requests, kTooManyRequests, "over_request_rate_limit");
  }
}

// The user in the reply is the record passed in, so callers reload it after record_sign_in() to
// show the new sign-in.
Response AuthService::session_response(const UserRecord& user, const NewSession& session) const {
  const auto issued = tokens_.issue(user, session.session_id, db::now_unix_seconds());
  return Response::json(200, {{"access_token", issued.token},
                              {"token_type", "bearer"},
                              {"expires_in", kAccessTokenLifetimeSeconds},
                              {"expires_at", issued.expires_at},
                              {"refresh_token", session.refresh_token},
                              {"user", user_json(user)}});
}

// The result depends on confirm_email and on the address. With confirmation on, a new address gets
// an account and a mail, an unconfirmed one gets a new link, and a confirmed one gets a look-alike
// reply. With it off, a new address is signed in at once and an existing one is refused.
Response AuthService::sign_up(const Request& request) {
  if (!options_.signup_enabled) {
    throw ApiError(ErrorKind::unprocessable, "Signups not allowed for this instance", "signup_disabled");
  }
  const auto body = json_body(request);
  const auto email = checked_email(body);
  // Placed before the password check and the hashing, so weak passwords count as attempts and a
  // client over its limit cannot make the server hash.
  check_rate(sign_up_by_address_, sign_up_by_client_, email, request);
  const auto password = text_field(body, "password");
  check_password(password);
  // Metadata that is not an object is replaced, not refused: "data": [1] is stored as {}.
  auto metadata = body.contains("data") && body["data"].is_object() ? body["data"] : nlohmann::json::object();

  // Hash before taking the database: Argon2id is deliberately slow.
  const auto password_hash = hash_password(password);
  const auto token = crypto::random_hex(kConfirmationTokenBytes);
  // These carry the outcome out of the transaction. If reply is set, the other two stay empty.
  std::optional<Response> reply;
  std::optional<UserRecord> created;
  std::optional<NewSession> session;
  // The account, its link and the queued mail are written through the same connection in one
  // transaction, so a mail is not queued apart from the token it carries.
  accounts_.database().transaction([&](db::Connection& c) {
    const auto existing = accounts_.find_by_email(c, email);
    // With confirmation on, an existing but unconfirmed account fails this test and goes on to get
    // a new link.
    if (existing && (existing->email_confirmed_at || !options_.confirm_email)) {
      if (!options_.confirm_email) {
        throw ApiError(ErrorKind::unprocessable, kUserAlreadyRegistered, "user_already_exists");
      }
      // Answers 200 like a new sign-up and sends no mail, so the reply does not give away that the
      // address is taken. The password was hashed before the lookup, so that cost is the same too.
      reply = Response::json(200, obfuscated_user_json(email, metadata));
      return;
    }
    if (existing) {
      // Only the link is new: whoever signs up again with an address that is
      // not confirmed yet must not choose the password the owner's link confirms.
      accounts_.renew_confirmation(c, existing->id, token);
      created = accounts_.find_by_id(c, existing->id);
    } else {
      // The two flags are confirmed and administrator. With confirmation off, the account starts
      // confirmed and has no token.
      created = accounts_.create_user(c, email, password_hash, metadata, !options_.confirm_email, false,
                                      options_.confirm_email ? std::optional(token) : std::nullopt);
    }
    if (options_.confirm_email) {
      outbox_.enqueue(c, confirmation_mail(email, confirmation_link(options_.site_url, token)));
    } else {
      session = accounts_.start_session(c, created->id);
      accounts_.record_sign_in(c, created->id);
      created = accounts_.find_by_id(c, created->id);
    }
  });
  // Must be tested first: when reply is set, created is empty and must not be dereferenced.
  if (reply) return *reply;
  if (session) return session_response(*created, *session);
  return Response::json(200, user_json(*created));  // the user at top level: no session yet
}

// The grant type comes from the query string and the credentials from the JSON body.
Response AuthService::token(const Request& request) {
  const auto query = http::parse_query(request.query);
  const auto grant = query.find("grant_type");
  const auto body = json_body(request);
  if (grant != query.end() && grant->second == "password") return password_grant(request, body);
  if (grant != query.end() && grant->second == "refresh_token") return refresh_grant(body);
  throw ApiError(ErrorKind::bad_request, "Unsupported grant type", "unsupported_grant_type");
}

// The lookup and the session use separate transactions, so the database is not held while the
// password is verified.
Response AuthService::password_grant(const Request& request, const nlohmann::json& body) {
  const auto email = normalize_email(text_field(body, "email"));
  if (!email) throw invalid_credentials();
  check_sign_in_rate(*email, request);
  const auto password = text_field(body, "password");

  std::optional<UserRecord> user;
  accounts_.database().transaction([&](db::Connection& c) { user = accounts_.find_by_email(c, *email); });
  // An unknown address is checked against a decoy hash, so it takes about as long as a wrong
  // password. Keep this call ahead of the test below: behind !user it would be skipped and the
  // timing would show which accounts exist.
  const bool password_ok = verify_password(user ? user->password_hash : decoy_password_hash(), password);
  if (!user || !password_ok || user->deleted_at) throw invalid_credentials();
  // This and the ban are reported only after the password has matched, so a stranger cannot learn
  // an account's state.
  if (!user->email_confirmed_at) throw ApiError(ErrorKind::bad_request, kEmailNotConfirmed, "email_not_confirmed");
  if (user->banned_at(db::now_text())) throw ApiError(ErrorKind::bad_request, kUserBanned, "user_banned");

  NewSession session;
  accounts_.database().transaction([&](db::Connection& c) {
    session = accounts_.start_session(c, user->id);
    accounts_.record_sign_in(c, user->id);
    user = accounts_.find_by_id(c, user->id);
  });
  return session_response(*user, session);
}

Response AuthService::refresh_grant(const nlohmann::json& body) {
  const auto token = text_field(body, "refresh_token");
  if (token.empty()) throw ApiError(ErrorKind::bad_request, "Refresh token is required", "validation_failed");
  const auto refreshed = accounts_.refresh(token);
  // refreshed.user is read only for the rotated outcome; not_found leaves the switch for the throw
  // below.
  switch (refreshed.outcome) {
    case AccountStore::RefreshOutcome::rotated: return session_response(*refreshed.user, refreshed.session);
    case AccountStore::RefreshOutcome::reused:
      throw ApiError(ErrorKind::bad_request, "Invalid Refresh Token: Already Used", "refresh_token_already_used");
    case AccountStore::RefreshOutcome::banned: throw ApiError(ErrorKind::bad_request, kUserBanned, "user_banned");
    case AccountStore::RefreshOutcome::not_found: break;
  }
  throw ApiError(ErrorKind::bad_request, "Invalid Refresh Token: Refresh Token Not Found", "refresh_token_not_found");
}

// A bad token and an ended session are both 403 but carry different codes, so a client can tell
// them apart.
VerifiedUser AuthService::session_caller(const Request& request) const {
  const auto caller = verify_token_only(request);
  if (!caller) {
    throw ApiError(ErrorKind::forbidden, "invalid JWT: unable to parse or verify signature, token is expired or invalid",
                   "bad_jwt");
  }
  if (!accounts_.session_active(caller->session_id)) {
    throw ApiError(ErrorKind::forbidden, "Session from session_id claim in JWT does not exist", "session_not_found");
  }
  return *caller;
}

// Reads the account from the store, not from the token's claims, so changes made since the token
// was issued show up.
Response AuthService::user(const Request& request) {
  const auto caller = session_caller(request);
  std::optional<UserRecord> record;
  accounts_.database().transaction([&](db::Connection& c) { record = accounts_.find_by_id(c, caller.id); });
  if (!record) throw ApiError(ErrorKind::not_found, "User not found", "user_not_found");
  return Response::json(200, user_json(*record));
}

Response AuthService::logout(const Request& request) {
  const auto query = http::parse_query(request.query);
  // Without a scope the sign-out is global.
  const auto scope_text = query.contains("scope") ? query.at("scope") : std::string("global");
  LogoutScope scope;
  if (scope_text == "global") scope = LogoutScope::global;
  else if (scope_text == "local") scope = LogoutScope::local;
  else if (scope_text == "others") scope = LogoutScope::others;
  else throw ApiError(ErrorKind::bad_request, "Unsupported logout scope", "validation_failed");

  // A token whose session has ended ends nothing more: without this, a copy of
  // a signed-out token could still sign the user out everywhere.
  const auto caller = check_bearer(request).user;
  if (!caller) {
    // 401 lets the client clear its local session all the same.
    throw ApiError(ErrorKind::unauthorized, "invalid JWT: unable to parse or verify signature, token is expired or invalid",
                   "bad_jwt");
  }
  // The session id goes along because the scopes local and others are relative to the caller's own
  // session.
  accounts_.end_sessions(caller->id, caller->session_id, scope);
  return Response::empty(204);
}

// The flags are the options inverted: confirm_email true is reported as mailer_autoconfirm false.
Response AuthService::settings() const {
  return Response::json(200, {{"external", {{"email", true}, {"phone", false}}},
                              {"disable_signup", !options_.signup_enabled},
                              {"mailer_autoconfirm", !options_.confirm_email},
                              {"phone_autoconfirm", false},
                              {"sms_provider", ""}});
}

// Called directly and not through handle(), so its ApiErrors reach the caller as exceptions.
UserRecord AuthService::create_admin(const std::string& email_text, const std::string& password) {
  const auto email = normalize_email(email_text);
  if (!email) throw ApiError(ErrorKind::bad_request, kInvalidEmail, "email_address_invalid");
  check_password(password);
  const auto password_hash = hash_password(password);
  UserRecord result;
  accounts_.database().transaction([&](db::Connection& c) {
    auto existing = accounts_.find_by_email(c, *email);
    if (existing) {
      // An existing account gets the new password as well as the role; its old password stops
      // working.
      accounts_.make_admin(c, existing->id, password_hash);
      result = *accounts_.find_by_id(c, existing->id);
    } else {
      // Created confirmed and as administrator, with no token because no confirmation mail is
      // sent.
      result = accounts_.create_user(c, *email, password_hash, nlohmann::json::object(), true, true, std::nullopt);
    }
  });
  return result;
}

}  // namespace calvora::auth
