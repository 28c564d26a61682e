// Who may receive which row change, decided on the server whatever filter a
// client asked for: a reseller sees updates of their own sales rows, an
// administrator sees new notifications; nobody sees anything else.
#pragma once

#include <optional>
#include <string>

#include "backend/auth/verified_user.h"
#include "backend/realtime/change_bus.h"

namespace calvora::realtime {

inline constexpr const char* kPublicSchema = "public";
inline constexpr const char* kSalesTable = "cv_reseller_sales";
inline constexpr const char* kNotificationsTable = "cv_reseller_notifications";
inline constexpr const char* kSalesOwnerColumn = "reseller_id";

// Who could receive a change at all: the one owner's sessions, or the
// administrators'; lets the feed skip every other session.
struct Audience {
  std::optional<std::string> owner;  // a user id
  bool administrators = false;
};
Audience audience_of(const RowChange& change);

bool may_receive(const auth::VerifiedUser& user, const RowChange& change);

}  // namespace calvora::realtime
