// The company registries as the reseller service sees them: the public lookup
// of "/company", the day cache that registration reads back, and the VAT check
// that approval relies on. Outside answers never block other requests.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backend/db/database.h"

namespace calvora::registry {

class CompanyRegistry {
 public:
  virtual ~CompanyRegistry() = default;

  // The company lookup result for a typed number; throws http::ApiError with
  // the message the page translates (closed company, not found, too many
  // searches, registry unavailable…).
  virtual nlohmann::json lookup(std::string_view number, std::string_view client_address) = 0;

  // The result of a recent successful lookup of this number, if the cache
  // still holds it (registration stores it with the member).
  virtual std::optional<nlohmann::json> remembered(std::string_view number) = 0;

  // Whether VIES confirms a VAT number with its country prefix ("FR40303265045");
  // nullopt when VIES does not answer.
  virtual std::optional<bool> vat_number_valid(std::string_view vat_number) = 0;
};

using SettingLookup = std::function<std::optional<std::string>(const char* name)>;

// What a partner record keeps of a lookup result: source, legal_name,
// address, postal_code, city, tax_number (the non-empty ones).
nlohmann::json registry_record(const nlohmann::json& result);

// The registries at the base URLs of the settings (CALVORA_REGISTRY_FR_URL,
// CALVORA_REGISTRY_PL_URL, CALVORA_REGISTRY_VIES_URL, CALVORA_REGISTRY_GLEIF_URL),
// defaulting to the public services; the lookup limit is counted in database.
// Throws std::invalid_argument naming a bad setting.
std::shared_ptr<CompanyRegistry> make_company_registry(db::Database& database, const SettingLookup& settings);

}  // namespace calvora::registry
