// The bridge's arguments: the streaming reader of save_document (the fast path) against the
// general JSON reader on the same bytes. Where one accepts, the other reads the same name and bytes.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/commands/save_document_arguments.h"

namespace {

// Whether the arguments' object names one of its keys twice. The general reader then keeps the
// last, so its verdict says nothing of what the fast path must do with the earlier ones.
bool duplicates_a_key(const std::uint8_t* data, std::size_t size) {
  std::set<std::string> keys;
  bool twice = false;
  const auto seen = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (depth == 1 && event == nlohmann::json::parse_event_t::key) twice |= !keys.insert(parsed.get<std::string>()).second;
    return true;
  };
  (void)nlohmann::json::parse(data, data + size, seen, false);
  return twice;
}

// What the general reader makes of the arguments, when they are valid.
std::optional<calvora::commands::SaveDocumentArguments> general(const std::uint8_t* data, std::size_t size) {
  const auto value = nlohmann::json::parse(data, data + size, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  const auto name = value.find("name");
  const auto bytes = value.find("bytes");
  if (name == value.end() || !name->is_string() || bytes == value.end() || !bytes->is_array()) return std::nullopt;
  calvora::commands::SaveDocumentArguments arguments{name->get<std::string>(), {}};
  for (const auto& b : *bytes) {
    if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255) return std::nullopt;
    arguments.bytes.push_back(static_cast<std::uint8_t>(b.get<int>()));
  }
  return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fast = calvora::commands::read_save_document_arguments(std::span(data, size));
  const auto slow = general(data, size);
  if (fast.ok()) {
    if (!slow || slow->name != fast.value().name || slow->bytes != fast.value().bytes) std::abort();
  } else if (slow && !duplicates_a_key(data, size)) {
    // The fast path refuses duplicated keys (or whatever it meets first in an earlier copy of one);
    // any other disagreement is a fault.
    std::abort();
  }
  return 0;
}
