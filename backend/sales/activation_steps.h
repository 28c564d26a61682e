// The steps that take a recorded sale to "active", each committed on its own
// so that a crash anywhere leaves a sale that the next request resumes:
//   recorded → licensed (customer account and licence) → numbered (invoice
//   number) → invoiced (PDF stored) → done (active, notification, team e-mail).
#pragma once

#include <string>

#include "backend/sales/sale_writes.h"  // invoice_number
#include "backend/sales/sales_service.h"

namespace calvora::sales {

inline constexpr const char* kStepRecorded = "recorded";
inline constexpr const char* kStepLicensed = "licensed";
inline constexpr const char* kStepNumbered = "numbered";
inline constexpr const char* kStepInvoiced = "invoiced";
inline constexpr const char* kStepDone = "done";

// Runs what remains. A failing step keeps the sale "processing" with
// `last_error` and throws http::ApiError with that message. The caller holds
// the sale's lock.
void run_remaining_steps(SalesService& sales, const std::string& sale_id);

}  // namespace calvora::sales
