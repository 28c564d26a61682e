/*
 * Turns the outcome of a password reset into the sentence sent back to the page, with both
 * translations of an outcome kept side by side in one switch.
 */
#include "backend/reseller/password_reset_messages.h"

namespace calvora::reseller {

namespace {

struct Wording {
  const char* english;
  const char* french;
};

Wording wording_of(ResetMessage message) {
  switch (message) {
    case ResetMessage::requested:
      return {"If an account exists, a password reset email will be sent.",
              "Si un compte existe, un e-mail de r\u00e9initialisation sera envoy\u00e9."};
    case ResetMessage::invalid_email:
      return {"Enter a valid email address.", "Saisissez une adresse e-mail valide."};
    case ResetMessage::too_many:
      return {"Too many attempts. Please try again later.", "Trop de tentatives. R\u00e9essayez plus tard."};
    case ResetMessage::bad_link:
      return {"This reset link is invalid, expired or already used. Request a new link.",
              "Ce lien de r\u00e9initialisation est invalide, expir\u00e9 ou d\u00e9j\u00e0 utilis\u00e9. "
              "Demandez un nouveau lien."};
    case ResetMessage::short_password:
      return {"Password should be at least 12 characters.",
              "Le mot de passe doit contenir au moins 12 caract\u00e8res."};
    case ResetMessage::changed:
      return {"Password changed. Sign in with your new password.",
              "Mot de passe chang\u00e9. Connectez-vous avec le nouveau mot de passe."};
  }
  // Reached only when message holds a value outside the cases above, such as a cast integer. The
  // switch has no default label, so a compiler can still warn about an enumerator that lacks its
  // wording.
  return {"The change failed. Request a new link.", "Le changement a \u00e9chou\u00e9. Demandez un nouveau lien."};
}

}  // namespace

std::string reset_message(ResetMessage message, const std::string& lang) {
  const auto wording = wording_of(message);
  // The match is exact, so "FR", "fr-CA" and an empty lang all give English.
  return lang == "fr" ? wording.french : wording.english;
}

}  // namespace calvora::reseller
