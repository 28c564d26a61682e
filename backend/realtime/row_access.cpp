#include "backend/realtime/row_access.h"

namespace calvora::realtime {

Audience audience_of(const RowChange& change) {
  if (change.schema != kPublicSchema) return {};
  if (change.table == kSalesTable && change.type == "UPDATE") {
    if (!change.record.is_object()) return {};
    const auto owner = change.record.find(kSalesOwnerColumn);
    if (owner == change.record.end() || !owner->is_string() || owner->get<std::string>().empty()) return {};
    return {owner->get<std::string>(), false};
  }
  if (change.table == kNotificationsTable && change.type == "INSERT") return {std::nullopt, true};
  return {};
}

bool may_receive(const auth::VerifiedUser& user, const RowChange& change) {
  const auto audience = audience_of(change);
  if (audience.administrators) return user.is_admin;
  return audience.owner && *audience.owner == user.id;
}

}  // namespace calvora::realtime
