// The sign-up confirmation: the e-mail with its link, and the short page the
// link opens.
#pragma once

#include <string>

#include "backend/mail/outbox.h"

namespace calvora::auth {

constexpr std::int64_t kConfirmationLinkLifetimeSeconds = 24 * 3600;
constexpr std::size_t kConfirmationTokenBytes = 32;

std::string confirmation_link(const std::string& site_url, const std::string& token);
mail::MailMessage confirmation_mail(const std::string& to, const std::string& link);

// A small self-contained HTML page (no scripts, no external resources).
std::string confirmation_page(bool confirmed);
// The same frame for other links' pages; title and text are fixed texts, not input.
std::string styled_page(const std::string& title, const std::string& text);

}  // namespace calvora::auth
