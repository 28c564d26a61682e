#include "backend/mail/reseller_mail.h"

namespace calvora::mail {

namespace {

// Field labels of the team's message, in the profile's own order.
constexpr std::pair<const char*, const char*> kProfileLabels[] = {
    {"legal_name", "Legal company name"},
    {"trade_name", "Trading name"},
    {"address", "Street address"},
    {"postal_code", "Postal code"},
    {"city", "City"},
    {"country", "Country"},
    {"company_number", "Business number"},
    {"tax_number", "VAT number"},
    {"legal_representative", "President / legal representative"},
    {"contact_name", "Your full name"},
    {"email", "Billing email"},
    {"phone", "Phone number"},
};

}  // namespace

MailMessage registration_team_mail(const std::string& team_email, const nlohmann::json& profile,
                                   const std::string& account_email, const std::string& review_url) {
  const auto company = profile.value("legal_name", std::string());
  std::string text = "A reseller registration is waiting for review.\n\n";
  text += "Sign-in email: " + account_email + "\n";
  for (const auto& [key, label] : kProfileLabels) {
    const auto value = profile.value(key, std::string());
    if (!value.empty()) text += std::string(label) + ": " + value + "\n";
  }
  text += "\nReview it: " + review_url + "\n";
  return MailMessage{team_email, "New reseller registration: " + company, text};
}

}  // namespace calvora::mail
