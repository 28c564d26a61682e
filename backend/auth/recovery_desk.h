// Password recovery by e-mail, shared by /auth/v1/recover and the reset
// function: one set of limits (e-mails per address, requests and new-password
// attempts per client) and one way of sending the link. A request is answered
// before the account is looked up, so that timing tells no address from
// another; the link leads to the page's reset screen.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "backend/auth/background_work.h"
#include "backend/auth/rate_limiter.h"
#include "backend/db/database.h"
#include "backend/mail/outbox.h"

namespace calvora::auth {

constexpr std::chrono::minutes kRecoveryLinkLifetime{60};
constexpr std::chrono::seconds kRecoveryLimitWindow{3600};
// The path of the link in the e-mail; the page reads its `token` parameter.
inline constexpr const char* kRecoveryLinkPath = "/reset-password";
// Recovery e-mails waiting to be written; the request limits keep far fewer in flight.
constexpr std::size_t kMaxQueuedRecoveryMails = 1024;

struct RecoveryLimits {
  std::size_t per_address = 3;  // e-mails per address and window
  std::size_t per_client = 30;  // requests, and separately new-password attempts, per client and window
};

class RecoveryDesk {
 public:
  RecoveryDesk(db::Database& database, mail::Outbox& outbox, std::string site_url, RecoveryLimits limits);

  // False: the client asked too often (answer 429). Otherwise the link goes
  // out later if the address has an account and is under its own limit.
  bool request_link(const std::string& email, const std::string& client_address, const std::string& lang);
  // Counts a new-password attempt of the client; false when over the limit.
  bool allow_attempt(const std::string& client_address);

  std::string link_for(const std::string& token) const;
  // A link issued now for the user (the admin API's generated links), within c.
  std::string issue_link(db::Connection& c, const std::string& user_id);

 private:
  void send_link(const std::string& email, const std::string& lang);

  db::Database& database_;
  mail::Outbox& outbox_;
  std::string site_url_;
  RateLimiter per_address_;
  RateLimiter requests_per_client_;
  RateLimiter attempts_per_client_;
  // Last, so that it finishes its queue while the rest still exists.
  BackgroundWork mails_;
};

}  // namespace calvora::auth
