/*
 * Builds the service's settings by starting from the defaults and replacing those the lookup
 * supplies. An absent value keeps its default, and a malformed flag or a value that is not a JSON
 * object throws, so no half-read settings are returned.
 */
#include "backend/reseller/reseller_settings.h"

#include <stdexcept>

#include "backend/reseller/catalog.h"
#include "backend/http/json_reader.h"

namespace calvora::reseller {

namespace {

bool parse_flag(const char* name, const std::string& value) {
  if (value == "1" || value == "true" || value == "yes") return true;
  if (value == "0" || value == "false" || value == "no" || value.empty()) return false;
  throw std::invalid_argument(std::string(name) + " must be true or false");
}

nlohmann::ordered_json parse_object(const char* name, const std::string& value) {
  auto parsed = http::read_ordered_json(value);
  // An empty object is refused too, because an override replaces the whole default and is not
  // merged into it.
  if (!parsed.is_object() || parsed.empty()) throw std::invalid_argument(std::string(name) + " must be a JSON object");
  return parsed;
}

}  // namespace

ResellerSettings default_reseller_settings() {
  ResellerSettings settings;
  settings.catalog = default_catalog();
  settings.declaration = default_declaration();
  return settings;
}

ResellerSettings reseller_settings_from(const SettingLookup& lookup) {
  auto settings = default_reseller_settings();
  if (auto value = lookup("CALVORA_TEAM_EMAIL"); value && !value->empty()) settings.team_email = *value;
  // Needs no emptiness check: parse_flag reads an empty value as false.
  if (auto value = lookup("CALVORA_REGISTRATIONS_PAUSED")) {
    settings.registrations_paused = parse_flag("CALVORA_REGISTRATIONS_PAUSED", *value);
  }
  if (auto value = lookup("CALVORA_CATALOG_JSON"); value && !value->empty()) {
    settings.catalog = parse_object("CALVORA_CATALOG_JSON", *value);
  }
  if (auto value = lookup("CALVORA_DECLARATION_JSON"); value && !value->empty()) {
    // Dumping and parsing again converts ordered_json to the plain json type of declaration, which
    // does not keep key order.
    settings.declaration = nlohmann::json::parse(parse_object("CALVORA_DECLARATION_JSON", *value).dump());
  }
  return settings;
}

}  // namespace calvora::reseller
