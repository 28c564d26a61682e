/*
 * Answers who may see a row change by walking the rules in the order they were added. The first
 * rule with the same table and type decides, and later ones are not consulted. may_receive
 * compares one user with the audience that audience_of returns, so both answers come from the same
 * walk.
 */
#include "backend/realtime/row_access.h"

namespace calvora::realtime {

void RowPolicy::owners_receive(std::string table, std::string type, std::string owner_column) {
  rules_.push_back({std::move(table), std::move(type), std::move(owner_column)});
}

void RowPolicy::administrators_receive(std::string table, std::string type) {
  rules_.push_back({std::move(table), std::move(type), std::nullopt});
}

Audience RowPolicy::audience_of(const RowChange& change) const {
  if (change.schema != kPublicSchema) return {};
  for (const auto& rule : rules_) {
    if (rule.table != change.table || rule.type != change.type) continue;
    if (!rule.owner_column) return {std::nullopt, true};
    if (!change.record.is_object()) return {};
    const auto owner = change.record.find(*rule.owner_column);
    // A missing, non-string or empty owner value ends the search with an empty audience instead of
    // trying a later rule.
    if (owner == change.record.end() || !owner->is_string() || owner->get<std::string>().empty()) return {};
    return {owner->get<std::string>(), false};
  }
  return {};
}

bool RowPolicy::may_receive(const auth::VerifiedUser& user, const RowChange& change) const {
  const auto audience = audience_of(change);
  if (audience.administrators) return user.is_admin;
  return audience.owner && *audience.owner == user.id;
}

}  // namespace calvora::realtime
