// Reading EU VIES (check-vat-number): its answer becomes a company lookup
// result, a refusal, or, for approval, a plain yes/no on the number.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "backend/registry/company_number.h"

namespace calvora::registry {

inline constexpr const char* kViesSource = "EU VIES";
inline constexpr const char* kViesInvalid = "VIES did not validate this VAT number.";
inline constexpr const char* kViesUnconfirmed =
    "VIES could not confirm this VAT number. Verify the number or submit a registration for manual review.";
inline constexpr const char* kViesNotResponding =
    "The EU VIES service is not responding. Please try again in a few minutes.";
inline constexpr const char* kViesCountryUnsupported = "This country is not supported by VIES.";

inline constexpr const char* kViesCheckPath = "/check-vat-number";

// The POST body for a number routed to VIES (country "GR" is sent as "EL").
std::string vies_request_body(const CompanyNumber& number);

// Throws LookupRefusal: not valid, VIES-side errors (temporary), no usable answer.
nlohmann::json read_vies_answer(const CompanyNumber& number, long status, const nlohmann::json& body);

// valid / not valid; nullopt when VIES gave no verdict.
std::optional<bool> read_vies_verdict(long status, const nlohmann::json& body);

}  // namespace calvora::registry
