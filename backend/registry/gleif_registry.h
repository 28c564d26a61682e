// Reading GLEIF (the global LEI index): one record for an LEI, or a search by
// national registration number within a country, becomes a company lookup
// result or a refusal.
#pragma once

#include <nlohmann/json.hpp>

#include "backend/registry/company_number.h"

namespace calvora::registry {

inline constexpr const char* kGleifSource = "GLEIF (Global LEI Index)";
inline constexpr const char* kLeiNotFound = "No matching LEI record was found for this country.";
inline constexpr const char* kNoLeiCompany =
    "No LEI-linked company matches this number in the selected country. Submit a registration for manual review.";
inline constexpr const char* kSeveralJurisdictions =
    "This business number matches several jurisdictions. Submit it for manual review.";

// Candidates beyond this many would not change the answer: one, or several.
constexpr int kGleifSearchPageSize = 10;

std::string gleif_record_path(const std::string& lei);
std::string gleif_search_path(const CompanyNumber& number);

// Throw LookupRefusal (not found, closed, several jurisdictions, unavailable).
nlohmann::json read_gleif_record(long status, const nlohmann::json& body);
nlohmann::json read_gleif_search(long status, const nlohmann::json& body);

}  // namespace calvora::registry
