/*
 * Composes the service's messages as plain values: each function returns a MailMessage and neither
 * stores nor sends it. The team's message is always in English, while the two for a reseller
 * choose French or English by the language code. Bodies use bare \n line ends and subjects may
 * hold accented letters, because render_eml converts the line ends and encodes the subject when
 * the message is queued. Links and names are inserted as given, so callers must pass complete
 * URLs.
 */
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

// Matches the exact code only; "FR" or "fr-CA" gets the English wording, as does an empty code.
bool french(const std::string& language) { return language == "fr"; }

}  // namespace

MailMessage registration_team_mail(const std::string& team_email, const nlohmann::json& profile,
                                   const std::string& account_email, const std::string& review_url) {
  // value() falls back to an empty string when the key is absent, but throws if the key holds
  // something other than a string, null included. Without a legal name the subject simply ends
  // after its colon.
  const auto company = profile.value("legal_name", std::string());
  std::string text = "A reseller registration is waiting for review.\n\n";
  text += "Sign-in email: " + account_email + "\n";
  // Goes through the label table and not the profile, so the lines keep a fixed order and a
  // profile key without a label is not printed. Empty or absent fields get no line.
  for (const auto& [key, label] : kProfileLabels) {
    const auto value = profile.value(key, std::string());
    if (!value.empty()) text += std::string(label) + ": " + value + "\n";
  }
  text += "\nReview it: " + review_url + "\n";
  return MailMessage{team_email, "New reseller registration: " + company, text};
}

MailMessage approval_mail(const std::string& to, const std::string& language, const std::string& company,
                          bool demo_opened, const std::string& workspace_url) {
  if (french(language)) {
    std::string text = "Bonjour,\n\nL’espace revendeur Calvora de " + company + " est activé. Vous pouvez "
                       "dès maintenant activer des licences pour vos clients.\n\n";
    // The demo paragraph brings its own blank line at the end, so the text reads correctly with or
    // without it. The English branch below is built the same way; a change to the offer has to be
    // made in both.
    if (demo_opened) {
      text += "Un compte démo Calvora de 30 jours (1 fichier par jour) a été ouvert sur votre e-mail de "
              "connexion.\n\n";
    }
    text += "Ouvrir votre espace : " + workspace_url + "\n\nL’équipe Calvora\n";
    return MailMessage{to, "Votre espace revendeur Calvora est activé", text};
  }
  std::string text = "Hello,\n\nThe Calvora reseller workspace of " + company + " is now active. You can start "
                     "activating licences for your customers.\n\n";
  if (demo_opened) {
    text += "A 30-day Calvora demo account (1 file per day) has been opened on your sign-in email.\n\n";
  }
  text += "Open your workspace: " + workspace_url + "\n\nThe Calvora team\n";
  return MailMessage{to, "Your Calvora reseller workspace is active", text};
}

MailMessage password_reset_mail(const std::string& to, const std::string& language, const std::string& reset_url,
                                int valid_minutes) {
  // The number is only quoted in the text. The caller must pass the same lifetime that it gives
  // the link, since nothing here makes the link expire.
  const auto minutes = std::to_string(valid_minutes);
  if (french(language)) {
    // The fields are filled by position: recipient, subject, text. The link ends its own line, so
    // no punctuation can be taken for part of it when it is copied.
    return MailMessage{
        to, "Réinitialisation de votre mot de passe Calvora",
        "Bonjour,\n\nUne réinitialisation du mot de passe de votre compte Calvora a été demandée.\n\n"
        "Ouvrez ce lien, ou copiez-le dans l’écran « Changer mon mot de passe » de Calvora Reseller :\n" +
            reset_url + "\n\nLe lien est valable " + minutes +
            " minutes et ne sert qu’une fois. Si vous n’avez rien demandé, ignorez ce message : votre mot "
            "de passe reste inchangé.\n\nL’équipe Calvora\n"};
  }
  return MailMessage{
      to, "Reset your Calvora password",
      "Hello,\n\nSomeone asked to reset the password of your Calvora account.\n\n"
      "Open this link, or paste it into the \"Change my password\" screen of Calvora Reseller:\n" +
          reset_url + "\n\nThe link is valid for " + minutes +
          " minutes and works once. If you did not ask for it, ignore this message: your password stays "
          "unchanged.\n\nThe Calvora team\n"};
}

}  // namespace calvora::mail
