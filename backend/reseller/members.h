// Reseller members as stored (cv_reseller_members) and as the page reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/db/database.h"

namespace calvora::reseller {

inline constexpr const char* kStatusPending = "pending";
inline constexpr const char* kStatusActive = "active";
inline constexpr const char* kStatusSuspended = "suspended";
inline constexpr const char* kRoleReseller = "reseller";
inline constexpr const char* kRoleAdmin = "admin";

struct Member {
  std::string user_id;
  std::string role = kRoleReseller;
  std::string status = kStatusPending;
  nlohmann::json profile = nlohmann::json::object();
  nlohmann::json registry = nlohmann::json::object();
  std::string language = "en";
  std::string lookup_number;
  std::string lookup_country;
  std::int64_t discount_bps = 0;
  std::int64_t commission_bps = 0;
  std::int64_t credit_limit_cents = 0;
  std::optional<std::string> tax_mode;
  std::string created_at;
  std::string updated_at;
};

// What the auth side knows of the caller that the member routes need.
struct AccountFacts {
  std::string email;
  bool email_confirmed = false;
  bool mailbox_proven = true;  // false for an account opened by a licence sale, until its owner answers a link
  nlohmann::json user_metadata = nlohmann::json::object();
};

// A user's account and, when it has one, member row.
struct Account {
  AccountFacts facts;
  std::optional<Member> member;
  bool session_ended = false;  // the session asked about has ended
};

// How much of the member row a read brings. The company's profile and registry
// record are the largest part of it, and what pricing a quote or listing sales
// needs none of: without_company leaves both empty objects.
enum class MemberDetail { full, without_company };

// Both in one read, with whether the session, when given, has ended; nullopt
// when the account is gone.
std::optional<Account> find_account(db::Connection& c, const std::string& user_id,
                                    const std::optional<std::string>& session_id = std::nullopt,
                                    MemberDetail detail = MemberDetail::full);
// A row holding every column of cv_reseller_members (all but profile and
// registry for without_company), read as a member.
Member member_of(const db::Row& row, MemberDetail detail = MemberDetail::full);
// Throws db::DatabaseError (constraint) when the user already has a member row.
void insert_member(db::Connection& c, const Member& member);
void update_member_profile(db::Connection& c, const Member& member);

// The member record of "/me", "/register" and "/profile".
nlohmann::json member_json(const Member& member);
// What an administrator is, seen through the same record.
nlohmann::json administrator_member_json(const std::string& user_id);

}  // namespace calvora::reseller
