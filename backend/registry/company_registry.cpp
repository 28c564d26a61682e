#include "backend/registry/company_registry.h"

#include "backend/http/api_error.h"

namespace calvora::registry {

namespace {

// Until the registry adapters answer: every lookup is unavailable.
class UnavailableRegistry final : public CompanyRegistry {
 public:
  nlohmann::json lookup(std::string_view, std::string_view) override {
    throw http::ApiError(http::ErrorKind::unavailable, "Company search is temporarily unavailable.");
  }
  std::optional<nlohmann::json> remembered(std::string_view) override { return std::nullopt; }
  std::optional<bool> vat_number_valid(std::string_view) override { return std::nullopt; }
};

}  // namespace

std::shared_ptr<CompanyRegistry> make_company_registry(const SettingLookup&) {
  return std::make_shared<UnavailableRegistry>();
}

}  // namespace calvora::registry
