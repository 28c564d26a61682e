/*
 * Turns the company data a client sent into the record that is stored, and decides whether a
 * change to it calls for a new review. Both functions are driven by kProfileFields, so a new field
 * is checked, copied and compared once it is in that table.
 */
#include "backend/reseller/company_profile.h"

#include <cctype>

#include "backend/auth/email_address.h"
#include "backend/http/api_error.h"
#include "backend/text/text.h"

namespace calvora::reseller {

namespace {

[[noreturn]] void refuse(std::string message) { throw http::ApiError(http::ErrorKind::bad_request, std::move(message)); }

}  // namespace

nlohmann::json checked_profile(const nlohmann::json& input) {
  if (!input.is_object()) refuse(std::string(kMissingCompanyField) + "legal_name");
  nlohmann::json profile = nlohmann::json::object();
  for (const auto& field : kProfileFields) {
    // Stays empty for an absent or null field, so an optional one is stored as "" and the record
    // has every key.
    std::string value;
    if (const auto found = input.find(field.key); found != input.end() && !found->is_null()) {
      if (!found->is_string()) refuse(std::string(kMissingCompanyField) + field.key);
      value = text::trimmed(found->get<std::string>());
    }
    if (field.required && value.empty()) refuse(std::string(kMissingCompanyField) + field.key);
    if (text::code_points(value) > field.max_length || text::has_control(value)) {
      refuse(std::string(kCompanyFieldTooLong) + field.key);
    }
    profile[field.key] = value;
  }
  auto& country = profile["country"];
  std::string code = country.get<std::string>();
  // The loop above allows two code points, which may be more than two bytes; this asks for exactly
  // two bytes, both letters. "fr" becomes "FR", while "f1" is refused.
  bool valid_country = code.size() == 2;
  for (auto& c : code) {
    valid_country = valid_country && std::isalpha(static_cast<unsigned char>(c));
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const auto email = auth::normalize_email(profile["email"].get<std::string>());
  if (!valid_country || !email) refuse(kInvalidCountryOrEmail);
  country = code;
  profile["email"] = *email;
  return profile;
}

bool needs_review(const nlohmann::json& before, const nlohmann::json& after) {
  for (const auto& field : kProfileFields) {
    // A missing key compares equal to an empty string, so a stored profile that lacks an optional
    // field doesn't trigger a review.
    if (field.needs_review && before.value(field.key, "") != after.value(field.key, "")) return true;
  }
  return false;
}

}  // namespace calvora::reseller
