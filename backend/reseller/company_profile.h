// The company profile record: its fields, their limits, and the check every
// write goes through (registration and profile changes alike).
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace calvora::reseller {

struct ProfileField {
  const char* key;
  bool required;
  std::size_t max_length;  // in characters (UTF-8 code points)
  // A change of this field on an active member asks for a new review.
  bool needs_review;
};

// In the order the page builds the record.
inline constexpr ProfileField kProfileFields[] = {
    {"legal_name", true, 160, true},   {"trade_name", false, 160, true}, {"address", true, 300, true},
    {"postal_code", true, 20, true},   {"city", true, 100, true},        {"country", true, 2, true},
    {"company_number", true, 30, true}, {"tax_number", false, 30, true},  {"legal_representative", false, 160, true},
    {"email", true, 160, false},       {"phone", false, 40, false},      {"contact_name", false, 160, false},
};

inline constexpr const char* kMissingCompanyField = "Missing company field: ";
inline constexpr const char* kInvalidCountryOrEmail = "Invalid country or billing email.";
inline constexpr const char* kCompanyFieldTooLong = "Company field too long: ";

// Trims every field, upper-cases the country and lower-cases the billing
// e-mail; unknown keys are dropped. Throws http::ApiError (bad_request) with
// the message for the first fault.
nlohmann::json checked_profile(const nlohmann::json& input);

// True when a field that needs review differs between the two profiles.
bool needs_review(const nlohmann::json& before, const nlohmann::json& after);

}  // namespace calvora::reseller
