// Reading the French company search (recherche-entreprises): its answer to a
// SIREN or SIRET query becomes a company lookup result or a refusal.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "backend/registry/company_number.h"

namespace calvora::registry {

inline constexpr const char* kFranceSource = "Annuaire des Entreprises (INSEE Sirene)";
inline constexpr const char* kFranceNotFound = "No public French business record matches this number.";
inline constexpr const char* kEstablishmentNotFound =
    "The company was found, but this exact establishment was not. Check the SIRET.";
inline constexpr const char* kCompanyClosed = "This company or establishment is listed as closed.";
inline constexpr const char* kSearchUnavailable = "Company search is temporarily unavailable.";

// The query to send: "/search?q=<digits>&page=1&per_page=1".
std::string france_search_path(const std::string& digits);

// status and body of the registry's answer to the query for `number`. None:
// no record (for a SIRET, the caller asks again with the SIREN to tell a
// missing establishment from a missing company). Throws LookupRefusal.
std::optional<nlohmann::json> read_france_answer(const CompanyNumber& number, int status, const nlohmann::json& body);

}  // namespace calvora::registry
