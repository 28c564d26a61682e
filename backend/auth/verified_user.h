// The caller behind a verified access token, as handlers see it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace calvora::auth {

struct VerifiedUser {
  std::string id;
  std::string email;
  std::string session_id;
  bool is_admin = false;  // app_metadata.calvora_role == "administrator"
  std::int64_t expires_at = 0;
};

// Who finds out whether a token's session has ended (signed out through any
// process): the bearer check, with a read of its own, or the route, in its
// read of the caller (reseller::signed_in_caller), which saves a round trip to
// the database. A session already known here as ended is refused by the
// bearer check either way.
enum class SessionCheck { bearer_check, route };

// What a request's bearer token says about its caller, decided in one pass.
struct BearerCheck {
  enum class State {
    none,     // no token, or one this server did not sign for a user
    user,     // genuine, in date, its session live
    expired,  // genuine, but past its expiry or its session ended
  };
  State state = State::none;
  std::optional<VerifiedUser> user;  // State::user only
  bool session_unchecked = false;    // State::user under SessionCheck::route: the route checks the session

  BearerCheck() = default;
  // A caller known or not; what verifiers without expiry (unit tests) answer.
  BearerCheck(std::optional<VerifiedUser> verified)
      : state(verified ? State::user : State::none), user(std::move(verified)) {}
  static BearerCheck expired_token() {
    BearerCheck check;
    check.state = State::expired;
    return check;
  }
};

}  // namespace calvora::auth
