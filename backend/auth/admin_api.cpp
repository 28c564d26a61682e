/*
 * Serves the user administration routes for callers that hold the secret key. handle looks up the
 * route, checks the caller, runs the handler and logs the result. The handlers validate the body
 * first, then do their reads and writes in one transaction, and answer with the user as read back
 * at its end. Refusals are thrown as ApiError, also from inside a transaction, so that a request
 * that fails midway leaves no partial change. Bans and deletions also end the account's sessions
 * within that transaction.
 */
#include "backend/auth/admin_api.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include "backend/auth/auth_errors.h"
#include "backend/auth/auth_queries.h"
#include "backend/auth/confirmation.h"
#include "backend/auth/email_address.h"
#include "backend/auth/password.h"
#include "backend/auth/recovery_tokens.h"
#include "backend/auth/request_body.h"
#include "backend/auth/user_changes.h"
#include "backend/crypto/crypto.h"
#include "backend/db/timestamps.h"
#include "backend/http/access_log.h"
#include "backend/http/url.h"

namespace calvora::auth {

using http::ApiError;
using http::ErrorKind;
using http::Request;
using http::Response;

namespace q = queries;

namespace {

constexpr std::size_t kUnusablePasswordBytes = 32;
constexpr const char* kDeletedDomain = "@deleted.invalid";

ApiError user_not_found() { return ApiError(ErrorKind::not_found, "User not found", "user_not_found"); }
ApiError email_exists() {
  return ApiError(ErrorKind::unprocessable, "A user with this email address has already been registered",
                  "email_exists");
}

// Returns the normalized address, so that lookup and storage use the same spelling.
std::string checked_email(const nlohmann::json& body) {
  auto email = normalize_email(text_field(body, "email"));
  if (!email) throw ApiError(ErrorKind::bad_request, kInvalidEmail, "email_address_invalid");
  return *email;
}

// The password of the body checked and hashed; nothing when absent.
std::optional<std::string> password_hash_of(const nlohmann::json& body) {
  // Tested first, so that a password of the wrong type is refused instead of being handled as
  // absent.
  if (present_but_not_text(body, "password")) {
    throw ApiError(ErrorKind::bad_request, "password must be a string", "validation_failed");
  }
  if (!body.contains("password") || body["password"].is_null()) return std::nullopt;
  const auto password = text_field(body, "password");
  if (!password_long_enough(password)) throw ApiError(ErrorKind::unprocessable, kPasswordTooShort, "weak_password");
  return hash_password(password);
}

// app_metadata is what this server derives (provider, the administrator
// role): a caller may send it back unchanged, never set anything else.
void check_app_metadata(const nlohmann::json& body) {
  const auto it = body.find("app_metadata");
  if (it == body.end() || it->is_null()) return;
  if (!it->is_object()) throw ApiError(ErrorKind::bad_request, "app_metadata must be a JSON object", "validation_failed");
  for (const auto& [key, value] : it->items()) {
    // These two keys pass with whatever value they carry, because the handlers take nothing from
    // app_metadata. Any other key, the administrator role included, is refused.
    if (key != "provider" && key != "providers") {
      throw ApiError(ErrorKind::unprocessable, "app_metadata is managed by the server", "validation_failed");
    }
  }
}

// Merges the body's object into the current metadata. An absent or null field gives nullopt, which
// update_user takes as no change and create_user replaces with an empty object.
std::optional<nlohmann::json> metadata_of(const nlohmann::json& body, const char* key, const nlohmann::json& current) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  return merged_metadata(current, *it);
}

// nullopt: no change; an empty text: lift the ban; else the new end of the ban.
std::optional<std::string> ban_of(const nlohmann::json& body) {
  const auto it = body.find("ban_duration");
  if (it == body.end() || it->is_null()) return std::nullopt;
  // A value that is not text becomes empty, which parse_ban_duration refuses, so the number 24
  // gets the same error as a malformed duration.
  const auto text = it->is_string() ? it->get<std::string>() : std::string();
  if (text == "none") return std::string();
  const auto seconds = parse_ban_duration(text);
  if (!seconds) throw ApiError(ErrorKind::bad_request, "ban_duration must be \"none\" or a duration such as \"24h\"",
                               "validation_failed");
  // The ban is stored as its end, counted from now, and not as a length.
  return db::time_text(std::chrono::system_clock::now() + std::chrono::seconds(*seconds));
}

// Reads a whole number from 1 to maximum; an absent or empty parameter gives the fallback.
std::size_t page_number(const std::map<std::string, std::string>& query, const char* name, std::size_t fallback,
                        std::size_t maximum) {
  const auto it = query.find(name);
  if (it == query.end() || it->second.empty()) return fallback;
  std::size_t value = 0;
  const auto* end = it->second.data() + it->second.size();
  const auto [ptr, ec] = std::from_chars(it->second.data(), end, value);
  // The whole text must be digits: "10x" stops before its end, "-1" does not parse as unsigned,
  // and 0 is excluded because pages count from 1.
  if (ec != std::errc() || ptr != end || value == 0 || value > maximum) {
    throw ApiError(ErrorKind::bad_request, std::string(name) + " must be a whole number from 1 to " +
                                               std::to_string(maximum), "validation_failed");
  }
  return value;
}

// One line per admin call: the action and the account, nothing secret.
void log_admin_call(const std::string& action, const std::string& subject, int status) {
  http::log_line("auth admin " + action + " " + (subject.empty() ? "-" : subject) + " " + std::to_string(status));
}

}  // namespace

// Adds up number and unit pairs and returns whole seconds: "1h30m" is 3600 + 1800 = 5400. A number
// without a unit, a unit without a number, or an unknown unit gives nullopt.
std::optional<std::int64_t> parse_ban_duration(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double total = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto start = i;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) ++i;
    // Each number needs at least one character and may have at most 12.
    if (i == start || i - start > 12) return std::nullopt;
    double number = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + i, number);
    // The scan above accepts several dots, but from_chars stops at the second: "1.2.3h" is parsed
    // only up to "1.2" and refused.
    if (ec != std::errc() || ptr != text.data() + i) return std::nullopt;
    double unit = 0;
    // The two-letter units come before the single letters; otherwise "5ms" would be read as 5
    // minutes followed by a stray "s".
    if (text.substr(i, 2) == "ms") unit = 0.001, i += 2;
    else if (text.substr(i, 2) == "us") unit = 0.000001, i += 2;
    else if (i < text.size() && text[i] == 'h') unit = 3600, ++i;
    else if (i < text.size() && text[i] == 'm') unit = 60, ++i;
    else if (i < text.size() && text[i] == 's') unit = 1, ++i;
    else return std::nullopt;
    total += number * unit;
    // Checked after each pair, so the total stays bounded and the conversion to an integer below
    // cannot overflow.
    if (total > static_cast<double>(kMaxBanSeconds)) return std::nullopt;
  }
  // Rounds up, so a short ban does not vanish: "500ms" becomes 1 second. Only a total of zero,
  // such as "0h", is left for the refusal below.
  const auto seconds = static_cast<std::int64_t>(std::ceil(total));
  if (seconds <= 0) return std::nullopt;
  return seconds;
}

// The handlers registered here capture this, so the object must stay at its address while its
// router is in use.
AdminApi::AdminApi(AccountStore& accounts, const ApiKeys& keys, RecoveryDesk& recovery, std::string site_url,
                   AccountInUse in_use)
    : accounts_(accounts), keys_(keys), recovery_(recovery), site_url_(std::move(site_url)), in_use_(std::move(in_use)) {
  router_.add("POST", "/admin/users", [this](const Request& r, const http::RouteMatch&) { return create_user(r); });
  router_.add("GET", "/admin/users", [this](const Request& r, const http::RouteMatch&) { return list_users(r); });
  router_.add("GET", "/admin/users/:id",
              [this](const Request&, const http::RouteMatch& m) { return get_user(m.param("id")); });
  router_.add("PUT", "/admin/users/:id",
              [this](const Request& r, const http::RouteMatch& m) { return update_user(r, m.param("id")); });
  router_.add("DELETE", "/admin/users/:id",
              [this](const Request&, const http::RouteMatch& m) { return delete_user(m.param("id")); });
  router_.add("POST", "/admin/generate_link",
              [this](const Request& r, const http::RouteMatch&) { return generate_link(r); });
}

void AdminApi::check_caller(const Request& request) const {
  // Three results: the secret key passes; another bearer token, such as a user's, gets forbidden;
  // no token or the publishable key gets unauthorized.
  if (keys_.is_service_bearer(request)) return;
  // A user's own token, or the publishable key, is never enough.
  if (!bearer_token(request).empty() && keys_.classify(bearer_token(request)) != KeyKind::publishable) {
    throw ApiError(ErrorKind::forbidden, "User not allowed", "not_admin");
  }
  throw ApiError(ErrorKind::unauthorized, "This endpoint requires the secret key as Bearer token", "no_authorization");
}

Response AdminApi::handle(const Request& request, std::string_view path) {
  // The route is looked up before the caller is checked, but a missing one is reported only
  // afterwards, so a caller without the key does not learn which routes exist.
  const auto found = router_.find(request.method, path);
  // The search starts at 7, just past "/admin/", so "/admin/users/42" is cut to "/admin/users".
  // Without a further slash the whole path is kept.
  const std::string action = request.method + " " + std::string(path.substr(0, path.find('/', 7)));
  std::string subject;
  // 13 is the length of "/admin/users/"; the rest of the path is the account's id.
  if (path.starts_with("/admin/users/")) subject = std::string(path.substr(13));
  try {
    check_caller(request);
    if (!found.handler) {
      throw found.path_known ? ApiError(ErrorKind::method_not_allowed, "Method not allowed", "method_not_allowed")
                             : ApiError(ErrorKind::not_found, "Not found", "not_found");
    }
    auto response = (*found.handler)(request, found.match);
    log_admin_call(action, subject, response.status);
    return response;
  } catch (const ApiError& error) {
    // Logs the refusal with its status and passes it on, as the response itself is made by the
    // caller of handle.
    log_admin_call(action, subject, error.status());
    throw;
  }
}

// The input is checked and the password hashed before the transaction opens, so neither bad input
// nor slow hashing holds it.
Response AdminApi::create_user(const Request& request) {
  const auto body = json_body(request);
  const auto email = checked_email(body);
  check_app_metadata(body);
  const auto metadata = metadata_of(body, "user_metadata", nlohmann::json::object()).value_or(nlohmann::json::object());
  const auto ban = ban_of(body);
  const bool confirmed = bool_field(body, "email_confirm").value_or(false);
  auto hash = password_hash_of(body);
  // The random text is dropped once hashed, so the account has a well-formed hash whose password
  // nobody knows.
  if (!hash) hash = hash_password(crypto::random_hex(kUnusablePasswordBytes));  // no password: none works
  UserRecord created;
  accounts_.database().transaction([&](db::Connection& c) {
    if (accounts_.find_by_email(c, email)) throw email_exists();
    // No confirmation token is passed, so an account created unconfirmed has no link yet;
    // generate_link with type signup can give it one.
    created = accounts_.create_user(c, email, *hash, metadata, confirmed, false, std::nullopt);
    // An empty text, which came from "none", is stored as null.
    if (ban) c.execute(q::kSetBan, {created.id, ban->empty() ? db::Value(std::monostate{}) : db::Value(*ban), db::now_text()});
    // Read again because the ban was written after create_user had returned its record.
    created = *accounts_.find_by_id(c, created.id);
  });
  return Response::json(200, user_json(created));
}

Response AdminApi::list_users(const Request& request) {
  const auto query = http::parse_query(request.query);
  const auto page = page_number(query, "page", 1, 1000000);
  const auto per_page = page_number(query, "per_page", kDefaultUsersPerPage, kMaxUsersPerPage);
  std::int64_t total = 0;
  auto users = nlohmann::json::array();
  accounts_.database().transaction([&](db::Connection& c) {
    // The count and the page are read in one transaction, so they belong together.
    total = c.query_one(q::kCountUsers)->integer("n");
    // The second value is the offset: page 3 with 50 per page skips 100 rows.
    for (const auto& row : c.query(q::kUserPage, {static_cast<std::int64_t>(per_page),
                                                  static_cast<std::int64_t>((page - 1) * per_page)})) {
      users.push_back(user_json(user_from_row(row)));
    }
  });
  auto response = Response::json(200, {{"users", std::move(users)}, {"aud", kAudience}});
  // Rounds the division up: 101 users at 50 per page give (101 + 49) / 50 = 3. With no users the
  // result is raised from 0 to 1, so the last link names a valid page.
  const auto last = std::max<std::int64_t>(1, (total + static_cast<std::int64_t>(per_page) - 1) /
                                                  static_cast<std::int64_t>(per_page));
  const auto link = [&](std::int64_t n, const char* rel) {
    return "</auth/v1/admin/users?page=" + std::to_string(n) + "&per_page=" + std::to_string(per_page) + ">; rel=\"" +
           rel + "\"";
  };
  std::string links;
  // On or past the last page there is no next link, which tells a client to stop; the last link is
  // sent every time.
  if (static_cast<std::int64_t>(page) < last) links = link(static_cast<std::int64_t>(page) + 1, "next") + ", ";
  links += link(last, "last");
  response.headers.set("x-total-count", std::to_string(total));
  response.headers.set("link", links);
  return response;
}

// A deleted account is still returned here, since its row stays; update_user and delete_user
// answer not found for it.
Response AdminApi::get_user(const std::string& id) {
  std::optional<UserRecord> user;
  accounts_.database().transaction([&](db::Connection& c) { user = accounts_.find_by_id(c, id); });
  if (!user) throw user_not_found();
  return Response::json(200, user_json(*user));
}

Response AdminApi::update_user(const Request& request, const std::string& id) {
  const auto body = json_body(request);
  // An address in the body is refused even when it equals the current one; only an absent or null
  // field passes.
  if (body.contains("email") && !body["email"].is_null()) {
    throw ApiError(ErrorKind::unprocessable, "The address changes only through the user's own confirmed change",
                   "validation_failed");
  }
  check_app_metadata(body);
  const auto ban = ban_of(body);
  const auto hash = password_hash_of(body);
  const bool confirm = bool_field(body, "email_confirm").value_or(false);
  UserRecord updated;
  accounts_.database().transaction([&](db::Connection& c) {
    auto user = accounts_.find_by_id(c, id);
    // Thrown before the first write. The changes below share the transaction, so they take effect
    // together or not at all.
    if (!user || user->deleted_at) throw user_not_found();
    const auto now = db::now_text();
    // Merges into the metadata read in this same transaction, not into an earlier copy.
    if (auto metadata = metadata_of(body, "user_metadata", user->user_metadata)) {
      c.execute(q::kUpdateMetadata, {id, metadata->dump(), now});
    }
    if (confirm) c.execute(q::kConfirmByAdmin, {id, now});
    if (hash) replace_password(c, accounts_, id, *hash, std::nullopt);
    if (ban) {
      // "none" arrives as an empty text and clears the ban with null. Lifting a ban does not bring
      // back the sessions that it ended.
      c.execute(q::kSetBan, {id, ban->empty() ? db::Value(std::monostate{}) : db::Value(*ban), now});
      // A ban takes effect at once, for the tokens already handed out too.
      if (!ban->empty()) accounts_.end_sessions(c, id, {}, LogoutScope::global, "banned");
    }
    updated = *accounts_.find_by_id(c, id);
  });
  return Response::json(200, user_json(updated));
}

// Overwrites the account's address and password and ends its sessions, but keeps the row. A second
// deletion finds deleted_at set and answers not found.
Response AdminApi::delete_user(const std::string& id) {
  const auto unusable = hash_password(crypto::random_hex(kUnusablePasswordBytes));
  UserRecord deleted;
  accounts_.database().transaction([&](db::Connection& c) {
    const auto user = accounts_.find_by_id(c, id);
    if (!user || user->deleted_at) throw user_not_found();
    // The check is optional: without a callback no account counts as in use. It gets the
    // transaction's connection, so its answer and the deletion rest on the same data.
    if (in_use_ && in_use_(c, id)) {
      throw ApiError(ErrorKind::conflict, "This account holds sales and cannot be deleted", "user_has_sales");
    }
    const auto now = std::chrono::system_clock::now();
    // The row stays (records name it); the address is freed and nothing can sign in.
    c.execute(q::kSoftDeleteUser, {id, "deleted-" + id + kDeletedDomain, unusable, db::time_text(now)});
    // Open recovery tokens are dealt with in the same transaction, so that a link sent earlier
    // does not outlast the account.
    retire_recovery_tokens(c, id, now);
    // The session id is empty because the global scope does not use it.
    accounts_.end_sessions(c, id, {}, LogoutScope::global, "deleted");
    deleted = *accounts_.find_by_id(c, id);
  });
  return Response::json(200, user_json(deleted));
}

// Creates a confirmation or recovery link and returns it to the caller instead of mailing it. Type
// signup may create the account; type recovery needs an existing one.
Response AdminApi::generate_link(const Request& request) {
  const auto body = json_body(request);
  const auto type = text_field(body, "type");
  if (type != "signup" && type != "recovery") {
    throw ApiError(ErrorKind::bad_request, "Link type must be signup or recovery", "validation_failed");
  }
  const auto email = checked_email(body);
  std::optional<std::string> hash;
  nlohmann::json metadata = nlohmann::json::object();
  if (type == "signup") {
    hash = password_hash_of(body);
    // A signup request must carry a password even when the account already exists, because that is
    // known only inside the transaction.
    if (!hash) throw ApiError(ErrorKind::unprocessable, kPasswordTooShort, "weak_password");
    metadata = metadata_of(body, "data", metadata).value_or(metadata);
  }
  std::string token;
  std::string link;
  UserRecord user;
  accounts_.database().transaction([&](db::Connection& c) {
    auto existing = accounts_.find_by_email(c, email);
    if (type == "recovery") {
      if (!existing) throw user_not_found();
      token = issue_recovery_token(c, existing->id, std::chrono::system_clock::now(), kRecoveryLinkLifetime);
      link = recovery_.link_for(token);
      user = *accounts_.find_by_id(c, existing->id);
      return;
    }
    // A confirmed address cannot sign up again. An unconfirmed one gets a new token below and
    // keeps its first password and metadata, so those in the body are then unused.
    if (existing && existing->email_confirmed_at) throw email_exists();
    token = crypto::random_hex(kConfirmationTokenBytes);
    if (existing) accounts_.renew_confirmation(c, existing->id, token);
    else existing = accounts_.create_user(c, email, *hash, metadata, false, false, token);
    link = confirmation_link(site_url_, token);
    // Read after the token was written, so the answer shows the account's state including the new
    // link's sending time.
    user = *accounts_.find_by_id(c, existing->id);
  });
  auto json = user_json(user);
  json["action_link"] = link;
  json["email_otp"] = "";
  // The plain token goes out in this answer; for a signup the database holds only its digest.
  json["hashed_token"] = token;  // what verifyOtp takes as token_hash
  json["redirect_to"] = site_url_;
  json["verification_type"] = type;
  return Response::json(200, json);
}

}  // namespace calvora::auth
