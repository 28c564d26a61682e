// GET /invoice/<sale id>: the stored invoice PDF of an active sale, for the
// sale's reseller and administrators. A PDF that went missing from storage
// is drawn again from the sale record (the same record gives the same invoice).
#pragma once

#include <memory>

#include "backend/functions/function_registry.h"
#include "backend/reseller/reseller_context.h"

namespace calvora::sales {

// The sale ids the page draws: a UUID in its 8-4-4-4-12 hexadecimal form.
bool is_sale_id(std::string_view text);

void add_invoice_routes(functions::FunctionService& service, std::shared_ptr<reseller::ResellerContext> context);

}  // namespace calvora::sales
