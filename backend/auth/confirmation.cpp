/*
 * Builds the confirmation link, the mail that carries it and the HTML pages shown when a link is
 * opened.
 */
#include "backend/auth/confirmation.h"

namespace calvora::auth {

// The parts are joined as they are: site_url must not end in a slash, and the token must need no
// URL encoding, which holds for the hex token of sign_up().
std::string confirmation_link(const std::string& site_url, const std::string& token) {
  return site_url + "/auth/v1/verify?type=signup&token=" + token;
}

mail::MailMessage confirmation_mail(const std::string& to, const std::string& link) {
  return mail::MailMessage{
      to, "Confirm your Calvora account",
      "Hello,\n\n"
      "Please confirm your e-mail address for your Calvora reseller account by opening this link:\n\n" +
          link +
          "\n\nThe link is valid for 24 hours. If you did not sign up, you can ignore this message.\n\n"
          "Calvora\n"};
}

// Title and text go into the HTML unescaped, so callers must pass fixed or already escaped text.
std::string styled_page(const std::string& title, const std::string& text) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title><style>body{font-family:system-ui,sans-serif;background:#0f1115;color:#e8eaf0;display:flex;"
         "align-items:center;justify-content:center;min-height:100vh;margin:0}main{max-width:28rem;padding:2rem;"
         "border-radius:12px;background:#1a1d24}</style></head><body><main><h1>" +
         title + "</h1><p>" + text + "</p></main></body></html>";
}

// False covers a used and an expired link alike; the page does not say which it was.
std::string confirmation_page(bool confirmed) {
  const std::string title = confirmed ? "E-mail address confirmed" : "Link not valid";
  const std::string text = confirmed
                               ? "Your e-mail address is confirmed. You can close this page and sign in to Calvora "
                                 "Reseller."
                               : "This confirmation link is not valid: it was already used or has expired. Sign up "
                                 "again to receive a new link.";
  return styled_page(title, text);
}

}  // namespace calvora::auth
