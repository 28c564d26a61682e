#include "backend/sales/sales_documents.h"

#include "backend/invoice/maker_settings.h"
#include "backend/sales/download_routes.h"
#include "backend/sales/invoice_routes.h"
#include "backend/sales/statement_routes.h"

namespace calvora::sales {

void add_sales_document_routes(functions::FunctionService& service, std::shared_ptr<reseller::ResellerContext> context) {
  // A bad maker setting stops the start, not the first activation.
  invoice::maker_settings_from(context->environment);
  add_statement_routes(service, context);
  add_invoice_routes(service, context);
  add_download_routes(service, context);
}

}  // namespace calvora::sales
