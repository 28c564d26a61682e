// Routes of the review desk, for administrators only:
//   GET /partners          every reseller company, pending ones first
//   PUT /partners          approve or suspend {id, status, confirmed, updated_at}
//   PUT /partners/credit   the credit limit {id, credit_limit_cents}
#pragma once

#include <memory>

#include "backend/functions/function_registry.h"
#include "backend/reseller/reseller_context.h"

namespace calvora::reseller {

inline constexpr const char* kInvalidPartnerUpdate = "Invalid partner update.";
inline constexpr const char* kConfirmAgreement = "Confirm the company representative and commercial agreement.";
inline constexpr const char* kStalePartner = "This reseller changed their details. Reload before approving.";
inline constexpr const char* kInvalidCreditLimit = "Invalid credit limit.";
inline constexpr const char* kViesSilent = "The EU VIES service is not responding. Please try again in a few minutes.";

void add_partner_routes(functions::FunctionService& service, std::shared_ptr<ResellerContext> context);

}  // namespace calvora::reseller
