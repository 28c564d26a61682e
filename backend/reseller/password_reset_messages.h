// What the password-reset function answers, worded in the caller's `lang`:
// French for "fr", English otherwise (the page shows these texts as they come).
#pragma once

#include <string>

namespace calvora::reseller {

enum class ResetMessage { requested, invalid_email, too_many, bad_link, short_password, changed };

std::string reset_message(ResetMessage message, const std::string& lang);

}  // namespace calvora::reseller
