/*
 * Parses the postgres_changes bindings a client sends when joining and decides which row changes
 * each one matches. parse_binding validates everything up front, filter included, and returns
 * either a binding or an error text. binding_matches then tests schema, table and event before it
 * looks at the filter, so filter_matches can rely on a known operator and a well-formed list.
 */
#include "backend/realtime/postgres_binding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <vector>

namespace calvora::realtime {

namespace {

// filter_matches treats whatever it has not tested for as gte, so a new operator here needs its
// own branch there.
constexpr std::array<std::string_view, 7> kFilterOps{"eq", "neq", "lt", "lte", "gt", "gte", "in"};
constexpr std::array<std::string_view, 4> kEvents{"*", "INSERT", "UPDATE", "DELETE"};

std::string upper(std::string text) {
  // Taking unsigned char matters: std::toupper is undefined for the negative values a plain char
  // may hold.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The text Postgres would compare: strings as they are, numbers and booleans as literals.
std::optional<std::string> column_text(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return std::string(value.get<bool>() ? "true" : "false");
  if (value.is_number()) return value.dump();
  return std::nullopt;  // null and composite values match no filter
}

std::optional<double> as_number(std::string_view text) {
  double number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be a number; "12px" stops early and is compared as text instead.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Numbers compare as numbers, anything else as text.
int compare(const std::string& left, const std::string& right) {
  const auto l = as_number(left);
  const auto r = as_number(right);
  // As numbers 10 is above 9, while as text "10" would sort before "9". One side that is not a
  // number is enough to fall back to text.
  if (l && r) return *l < *r ? -1 : (*l > *r ? 1 : 0);
  return left.compare(right) < 0 ? -1 : (left == right ? 0 : 1);
}

// An empty result means the parentheses are missing. "()" still yields one item, the empty string,
// so parse_filter accepts it.
std::vector<std::string> in_list(const std::string& value) {
  std::vector<std::string> items;
  std::string_view inner(value);
  if (inner.size() < 2 || inner.front() != '(' || inner.back() != ')') return items;
  inner = inner.substr(1, inner.size() - 2);
  while (true) {
    const auto comma = inner.find(',');
    // Without a further comma find returns npos, and substr then takes the rest as the last item.
    auto item = inner.substr(0, comma);
    if (item.size() >= 2 && item.front() == '"' && item.back() == '"') item = item.substr(1, item.size() - 2);
    items.emplace_back(item);
    if (comma == std::string_view::npos) break;
    inner.remove_prefix(comma + 1);
  }
  return items;
}

// The pointer leads into requested_binding and lasts only as long as that does. wrong_type is set
// but never cleared, so the caller can read several keys and check once.
const std::string* optional_string(const nlohmann::json& requested_binding, const char* key, bool& wrong_type) {
  const auto found = requested_binding.find(key);
  if (found == requested_binding.end() || found->is_null()) return nullptr;
  if (!found->is_string()) {
    wrong_type = true;
    return nullptr;
  }
  return found->get_ptr<const std::string*>();
}

}  // namespace

std::optional<ColumnFilter> parse_filter(const std::string& text) {
  const auto equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return std::nullopt;
  // Only the first dot after the equals sign separates, so later dots stay in the value:
  // "price=gt.1.5" gives column price, op gt, value 1.5.
  const auto dot = text.find('.', equals + 1);
  if (dot == std::string::npos) return std::nullopt;
  ColumnFilter filter{text.substr(0, equals), text.substr(equals + 1, dot - equals - 1), text.substr(dot + 1)};
  if (std::ranges::find(kFilterOps, filter.op) == kFilterOps.end()) return std::nullopt;
  if (filter.op == "in" && in_list(filter.value).empty()) return std::nullopt;
  return filter;
}

ParsedBinding parse_binding(const nlohmann::json& requested_binding, std::int64_t id) {
  if (!requested_binding.is_object()) return {std::nullopt, "a postgres_changes binding must be an object"};
  bool wrong_type = false;
  const auto* event = optional_string(requested_binding, "event", wrong_type);
  const auto* schema = optional_string(requested_binding, "schema", wrong_type);
  const auto* table = optional_string(requested_binding, "table", wrong_type);
  const auto* filter = optional_string(requested_binding, "filter", wrong_type);
  if (wrong_type || !event || !schema) return {std::nullopt, "a postgres_changes binding needs event and schema strings"};
  // Case is ignored for the check, but the binding keeps the client's spelling; binding_matches
  // converts it again.
  if (std::ranges::find(kEvents, upper(*event)) == kEvents.end()) {
    return {std::nullopt, "unknown postgres_changes event \"" + *event + "\""};
  }
  PostgresBinding binding;
  binding.id = id;
  binding.event = *event;
  binding.schema = *schema;
  // A binding without a table matches every table of its schema.
  if (table) binding.table = *table;
  if (filter) {
    binding.filter = parse_filter(*filter);
    if (!binding.filter) return {std::nullopt, "unsupported filter \"" + *filter + "\""};
  }
  binding.echo = requested_binding;
  // Set after the copy, so the server's id replaces one the client may have sent.
  binding.echo["id"] = id;
  return {std::move(binding), {}};
}

bool filter_matches(const ColumnFilter& filter, const nlohmann::json& record) {
  if (!record.is_object()) return false;
  const auto found = record.find(filter.column);
  if (found == record.end()) return false;
  const auto value = column_text(*found);
  // A null column fails every filter, neq included, much as a comparison with NULL does in SQL.
  if (!value) return false;
  if (filter.op == "in") {
    const auto items = in_list(filter.value);
    // List items are compared as exact text, without the numeric comparison the other operators
    // use.
    return std::ranges::find(items, *value) != items.end();
  }
  const int order = compare(*value, filter.value);
  if (filter.op == "eq") return order == 0;
  if (filter.op == "neq") return order != 0;
  if (filter.op == "lt") return order < 0;
  if (filter.op == "lte") return order <= 0;
  if (filter.op == "gt") return order > 0;
  return order >= 0;  // gte
}

bool binding_matches(const PostgresBinding& binding, const RowChange& change) {
  if (binding.schema != "*" && binding.schema != change.schema) return false;
  if (binding.table && *binding.table != "*" && *binding.table != change.table) return false;
  // Only the binding's side is converted, so writers must give change.type in capitals.
  if (binding.event != "*" && upper(binding.event) != change.type) return false;
  if (!binding.filter) return true;
  // A delete carries only the old row.
  return filter_matches(*binding.filter, change.type == "DELETE" ? change.old_record : change.record);
}

}  // namespace calvora::realtime
