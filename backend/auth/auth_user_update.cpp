// PUT /auth/v1/user: the signed-in user changes its metadata, its password
// (the other sessions end) or its e-mail address (confirmed from both
// mailboxes before it applies). Part of AuthService.
#include "backend/auth/auth_errors.h"
#include "backend/auth/auth_queries.h"
#include "backend/auth/auth_service.h"
#include "backend/auth/email_address.h"
#include "backend/auth/email_change.h"
#include "backend/auth/password.h"
#include "backend/auth/request_body.h"
#include "backend/auth/user_changes.h"
#include "backend/db/timestamps.h"

namespace calvora::auth {

using http::ApiError;
using http::ErrorKind;
using http::Request;
using http::Response;

namespace {

ApiError email_exists() {
  return ApiError(ErrorKind::unprocessable, "A user with this email address has already been registered",
                  "email_exists");
}

// A JSON null counts as not given, so {"email": null} leaves the address alone. contains() must
// come first, since [] on a const object requires the key to exist.
bool given(const nlohmann::json& body, const char* key) { return body.contains(key) && !body[key].is_null(); }

}  // namespace

// Checks all fields before writing any: a request with good metadata and a weak password changes
// nothing. The writes then share one transaction.
Response AuthService::update_user(const Request& request) {
  const auto caller = session_caller(request);
  const auto body = json_body(request);
  for (const char* key : {"email", "password", "phone"}) {
    if (present_but_not_text(body, key)) {
      throw ApiError(ErrorKind::bad_request, std::string(key) + " must be a string", "validation_failed");
    }
  }
  // An empty phone is let through, so a client may send the field blank.
  if (!text_field(body, "phone").empty()) {
    throw ApiError(ErrorKind::unprocessable, "Phone sign-in is not enabled on this server", "phone_provider_disabled");
  }
  std::optional<UserRecord> user;
  accounts_.database().transaction([&](db::Connection& c) { user = accounts_.find_by_id(c, caller.id); });
  if (!user || user->deleted_at) throw ApiError(ErrorKind::not_found, "User not found", "user_not_found");

  // The new data is merged into the metadata read above, not put in its place.
  const auto metadata = given(body, "data") ? std::optional(merged_metadata(user->user_metadata, body["data"]))
                                            : std::nullopt;
  std::optional<std::string> password_hash;
  if (given(body, "password")) {
    const auto password = text_field(body, "password");
    if (!password_long_enough(password)) throw ApiError(ErrorKind::unprocessable, kPasswordTooShort, "weak_password");
    // The stored hash cannot be compared with a new one, so the new password is verified against
    // it.
    if (verify_password(user->password_hash, password)) {
      throw ApiError(ErrorKind::unprocessable, "New password should be different from the old password.",
                     "same_password");
    }
    password_hash = hash_password(password);  // slow on purpose: outside the transaction
  }
  std::optional<std::string> new_email;
  if (given(body, "email")) {
    new_email = normalize_email(text_field(body, "email"));
    if (!new_email) throw ApiError(ErrorKind::bad_request, kInvalidEmail, "email_address_invalid");
    // The user's own address is treated as no change. It uses up no attempt, and without the reset
    // the lookup below would find this same account and answer email_exists.
    if (*new_email == user->email) new_email.reset();
    else if (!email_change_by_user_.allow(user->id)) {
      throw ApiError(ErrorKind::too_many_requests, kTooManyRequests, "over_email_send_rate_limit");
    }
  }

  accounts_.database().transaction([&](db::Connection& c) {
    if (metadata) c.execute(queries::kUpdateMetadata, {user->id, metadata->dump(), db::now_text()});
    // The caller's session id is passed so that this session can be spared when the others end.
    if (password_hash) replace_password(c, accounts_, user->id, *password_hash, caller.session_id);
    if (new_email) {
      // Thrown after the metadata and password statements have run, so it relies on the
      // transaction to undo them.
      if (accounts_.find_by_email(c, *new_email)) throw email_exists();
      start_email_change(c, outbox_, options_.site_url, *user, *new_email);
    }
    // Reloaded for the reply, which still shows the old address while a change awaits
    // confirmation.
    user = accounts_.find_by_id(c, user->id);
  });
  return Response::json(200, user_json(*user));
}

}  // namespace calvora::auth
