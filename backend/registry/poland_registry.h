// Reading the Polish VAT white list (wl-api.mf.gov.pl): its answer to a NIP
// search becomes a company lookup result or a refusal.
#pragma once

#include <nlohmann/json.hpp>

#include "backend/registry/company_number.h"

namespace calvora::registry {

inline constexpr const char* kPolandSource = "Biała lista podatników VAT (Ministerstwo Finansów)";
inline constexpr const char* kNipNotFound =
    "This NIP was not found in the Polish VAT register. Complete a registration request for manual review.";

// "/api/search/nip/<nip>?date=<YYYY-MM-DD>": the register answers as of that day.
std::string poland_search_path(const std::string& nip, const std::string& date);

// Throws LookupRefusal (not found, removed from the register, unavailable).
nlohmann::json read_poland_answer(const CompanyNumber& number, long status, const nlohmann::json& body);

}  // namespace calvora::registry
