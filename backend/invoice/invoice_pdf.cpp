#include "backend/invoice/invoice_pdf.h"

#include <stdexcept>

namespace calvora::invoice {

std::string render_invoice_pdf(const InvoiceDocument&) {
  throw std::runtime_error("invoice rendering is not available yet");
}

}  // namespace calvora::invoice
