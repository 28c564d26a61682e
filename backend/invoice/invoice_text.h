// The words printed on an invoice, in English or French: labels, the legal
// mention of each VAT treatment, and amounts written as euros.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/invoice/invoice_document.h"

namespace calvora::invoice {

struct InvoiceLabels {
  const char* title;
  const char* number;
  const char* date;
  const char* seller;
  const char* billed_to;
  const char* vat_number;
  const char* registration;
  const char* description;
  const char* quantity;
  const char* unit_price;
  const char* amount;
  const char* total_excl_vat;
  const char* vat;
  const char* total;
  const char* payment;
  const char* bank;
};

// "fr" gives the French labels; every other code the English ones.
const InvoiceLabels& labels_for(std::string_view language);

// The sentence the law asks for under each treatment (reverse charge, French VAT, export).
std::string tax_mention(TaxTreatment treatment, std::string_view language);

// "reverse_charge", "france_vat", "export"; nullopt for anything else.
std::optional<TaxTreatment> treatment_from_mode(std::string_view mode);

// 123456 → "€1,234.56" (en) or "1 234,56 €" (fr); negative amounts carry a leading minus.
std::string format_euros(std::int64_t cents, std::string_view language);

// 2000 → "20 %" (fr) / "20%" (en); 550 → "5,5 %" / "5.5%".
std::string format_rate(std::int64_t bps, std::string_view language);

}  // namespace calvora::invoice
