/*
 * Turns invoice values into the words printed on the page: labels, the VAT sentence, and amounts
 * and rates as text. The functions that take a language ask is_french, so a code other than
 * exactly "fr", such as "FR" or "fr-FR", gets English. Arithmetic stays in integers, cents for
 * amounts and hundredths of a percent for rates, so no rounding takes place. Nothing here keeps
 * state between calls.
 */
#include "backend/invoice/invoice_text.h"

namespace calvora::invoice {

namespace {

// Filled by position, so the strings must stay in the field order of InvoiceLabels, in both
// languages. A label left off the end would compile and leave a null pointer.
constexpr InvoiceLabels kEnglish{
    "INVOICE",        "Invoice number", "Date",       "Seller",          "Billed to",  "VAT number",
    "Registration",   "Description",    "Qty",        "Unit excl. VAT",  "Excl. VAT",  "Total excl. VAT",
    "VAT",            "Total due",      "Payment",    "Bank details"};
constexpr InvoiceLabels kFrench{
    "FACTURE",        "Numéro de facture", "Date",     "Vendeur",          "Facturé à",  "Numéro de TVA",
    "Immatriculation", "Désignation",      "Qté",      "Prix unitaire HT", "Montant HT", "Total HT",
    "TVA",            "Total TTC",         "Règlement", "Coordonnées bancaires"};

bool is_french(std::string_view language) { return language == "fr"; }

// Groups of three digits, joined by the separator.
std::string grouped(std::int64_t whole, std::string_view separator) {
  auto digits = std::to_string(whole);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in wherever the digits still to come are a multiple of three: 1234567 gets
    // one at i = 1 (six left) and at i = 4 (three left), giving 1,234,567.
    if (i != 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

// Holds only for 0 to 99, since each half must be a single digit; 5 gives "05".
std::string two_digits(std::int64_t value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

}  // namespace

const InvoiceLabels& labels_for(std::string_view language) { return is_french(language) ? kFrench : kEnglish; }

std::string tax_mention(TaxTreatment treatment, std::string_view language) {
  const bool fr = is_french(language);
  switch (treatment) {
    case TaxTreatment::reverse_charge:
      return fr ? "Autoliquidation : TVA due par le preneur (article 283-2 du CGI, article 196 de la directive "
                  "2006/112/CE)."
                : "Reverse charge: VAT to be accounted for by the customer (Article 196, Council Directive "
                  "2006/112/EC).";
    case TaxTreatment::france_vat:
      return fr ? "TVA française au taux normal de 20 %." : "French VAT charged at the standard rate of 20%.";
    case TaxTreatment::export_sale:
      return fr ? "TVA non applicable, article 259-1 du CGI (prestation à un preneur établi hors de l'UE)."
                : "VAT not applicable, Article 259-1 of the French Tax Code (customer established outside the EU).";
  }
  // Reached only by a value that has no case above; the mention is then an empty string.
  return {};
}

std::optional<TaxTreatment> treatment_from_mode(std::string_view mode) {
  if (mode == "reverse_charge") return TaxTreatment::reverse_charge;
  if (mode == "france_vat") return TaxTreatment::france_vat;
  if (mode == "export") return TaxTreatment::export_sale;
  return std::nullopt;
}

std::string format_euros(std::int64_t cents, std::string_view language) {
  // The sign is taken off first because / and % keep it in C++: -5 % 100 is -5, which two_digits
  // cannot print. So -5 becomes magnitude 5, whole 0, fraction "05", and prints as "-€0.05".
  const bool negative = cents < 0;
  const auto magnitude = negative ? -cents : cents;
  const auto whole = magnitude / 100;
  const auto fraction = two_digits(magnitude % 100);
  const std::string sign = negative ? "-" : "";
  if (is_french(language)) return sign + grouped(whole, " ") + "," + fraction + " €";
  return sign + "€" + grouped(whole, ",") + "." + fraction;
}

std::string format_rate(std::int64_t bps, std::string_view language) {
  const bool fr = is_french(language);
  auto text = std::to_string(bps / 100);
  if (const auto rest = bps % 100; rest != 0) {
    auto decimals = two_digits(rest);
    // Only a trailing zero goes: 1950 leaves "50" and prints 19.5, while 505 leaves "05" and
    // prints 5.05.
    if (decimals.back() == '0') decimals.pop_back();
    text += (fr ? "," : ".") + decimals;
  }
  return text + (fr ? " %" : "%");
}

}  // namespace calvora::invoice
