// Draws an invoice as a PDF (cairo, text laid out by pango, fonts embedded,
// text extractable). Throws std::runtime_error when cairo reports a failure.
#pragma once

#include <string>

#include "backend/invoice/invoice_document.h"

namespace calvora::invoice {

// The face every invoice is set in, found through fontconfig.
inline constexpr const char* kInvoiceFontFamily = "DejaVu Sans";

std::string render_invoice_pdf(const InvoiceDocument& document);

}  // namespace calvora::invoice
