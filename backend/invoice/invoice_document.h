// What an invoice says, independent of how it is drawn: the seller (the
// maker's details), the buyer (the reseller's company as invoiced), the
// number, the line and the amounts, and the VAT treatment with its mention.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace calvora::invoice {

struct InvoiceParty {
  std::string name;
  std::vector<std::string> address_lines;
  std::string country;         // ISO 3166 alpha-2
  std::string vat_number;      // may be empty
  std::string registration;    // company registration number, may be empty
  std::string email;           // may be empty
};

struct InvoiceLine {
  std::string description;     // "Calvora Pro licence, 12 months, customer jane@example.com"
  std::int64_t quantity = 1;
  std::int64_t unit_excl_vat_cents = 0;
  std::int64_t excl_vat_cents = 0;
};

enum class TaxTreatment { reverse_charge, france_vat, export_sale };

struct InvoiceDocument {
  std::string number;          // "CV-2026-000123"
  std::string issue_date;      // YYYY-MM-DD
  std::string language = "en"; // "fr" gives French labels; anything else English
  InvoiceParty seller;
  InvoiceParty buyer;
  std::vector<InvoiceLine> lines;
  std::int64_t excl_vat_cents = 0;
  std::int64_t vat_rate_bps = 0;  // 2000 for 20 %
  std::int64_t vat_cents = 0;
  std::int64_t total_cents = 0;
  TaxTreatment treatment = TaxTreatment::france_vat;
  std::string payment_note;    // "Paid by bank transfer on 2026-12-14, reference …"
  std::vector<std::string> bank_details;  // the seller's account lines ("IBAN FR76 …", "BIC …")
};

}  // namespace calvora::invoice
