// One `postgres_changes` binding of a channel join: which table and events
// it asks for, its optional column filter ("reseller_id=eq.<uuid>"), and the
// id the server gave it. Matching is only what the binding asked; who may see
// a row is decided separately (row_access.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/realtime/change_bus.h"

namespace calvora::realtime {

struct ColumnFilter {
  std::string column;
  std::string op;     // eq, neq, lt, lte, gt, gte, in
  std::string value;  // as written; for `in`, "(a,b,c)"
};

struct PostgresBinding {
  std::int64_t id = 0;
  std::string event;  // "*", "INSERT", "UPDATE" or "DELETE", as the client wrote it
  std::string schema;
  std::optional<std::string> table;
  std::optional<ColumnFilter> filter;
  nlohmann::json echo;  // the client's binding with "id" added, for the join reply
};

// The client's binding object, or an error message for the join reply.
struct ParsedBinding {
  std::optional<PostgresBinding> binding;
  std::string error;
};
ParsedBinding parse_binding(const nlohmann::json& requested_binding, std::int64_t id);
std::optional<ColumnFilter> parse_filter(const std::string& text);

bool binding_matches(const PostgresBinding& binding, const RowChange& change);
bool filter_matches(const ColumnFilter& filter, const nlohmann::json& record);

}  // namespace calvora::realtime
