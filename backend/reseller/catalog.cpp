/*
 * Supplies the built-in plans and sales declaration, and works out what a reseller pays for a
 * plan. prices_for walks a catalogue and passes each integer price, with one member's discount and
 * commission, to purchase_price_cents. The arithmetic is done in whole cents and basis points,
 * with round_div as the one rounding rule, so no floating-point error enters a price. Nothing here
 * keeps state.
 */
#include "backend/reseller/catalog.h"

namespace calvora::reseller {

namespace {

// Basis points in a whole: 10000 is 100 %, so a discount of 2000 means 20 %.
constexpr std::int64_t kBpsScale = 10000;

// Integer rounding of numerator / denominator to the nearest whole, halves upward
// (every amount here is non-negative).
std::int64_t round_div(std::int64_t numerator, std::int64_t denominator) {
  // Adding half the divisor before truncating gives the rounding; doubling both sides keeps that
  // half exact for odd divisors. 5 / 2 becomes (10 + 2) / 4 = 3, and 4 / 3 becomes (8 + 3) / 6 =
  // 1. A negative numerator would round differently, as integer division truncates toward zero.
  return (2 * numerator + denominator) / (2 * denominator);
}

constexpr const char* kDeclarationEn =
    "I certify that this sale is genuine, that the customer details are accurate, that I am authorised to act for "
    "my company and that the attached document is an authentic proof of the transfer initiated to Calvora for the "
    "amount shown. I understand that activation is recorded with a server timestamp to the second and "
    "automatically notifies the Calvora team. A transfer receipt is subject to bank reconciliation. In the event "
    "of a false declaration, fictitious sale or falsified document, Calvora reserves the right to suspend reseller "
    "access, seek compensation and report facts that may constitute an offence to the competent authorities. "
    "Where French law applies, these remedies may include contractual liability under Article 1231-1 of the Civil "
    "Code and forgery/use of forgery under Article 441-1 of the Criminal Code, subject to the facts and applicable "
    "jurisdiction.";

constexpr const char* kDeclarationFr =
    "Je certifie que cette vente est réelle, que les informations du client sont exactes, que je suis habilité à "
    "agir pour mon entreprise et que le document joint est un justificatif authentique du virement émis vers "
    "Calvora pour le montant indiqué. Je comprends que l’activation est enregistrée avec un horodatage serveur à la "
    "seconde et qu’elle informe automatiquement l’équipe Calvora. Un justificatif de virement est soumis au "
    "rapprochement bancaire. En cas de fausse déclaration, de vente fictive ou de document falsifié, Calvora se "
    "réserve le droit de suspendre l’accès revendeur, de demander réparation et de signaler aux autorités "
    "compétentes les faits susceptibles de constituer une infraction. Lorsque le droit français s’applique, ces "
    "recours peuvent inclure la responsabilité contractuelle au titre de l’article 1231-1 du Code civil et le faux "
    "et usage de faux au titre de l’article 441-1 du Code pénal, selon les faits et la juridiction applicable.";

}  // namespace

nlohmann::ordered_json default_catalog() {
  // ordered_json keeps insertion order: the catalogue's order is its display order.
  nlohmann::ordered_json catalog;
  // Prices are in cents with VAT included: 118800 is 1188.00, or 990.00 before VAT.
  catalog["start"] = {{"name", "Start"},
                      {"price", 118800},
                      {"features", {"10 files / day", "Complete automatic suite", "12 months of updates",
                                    "Standard support (non-priority)"}}};
  catalog["pro"] = {{"name", "Pro"},
                    {"price", 238800},
                    {"features", {"Unlimited files", "Complete automatic suite", "12 months of updates",
                                  "Priority support"}}};
  catalog["expert"] = {{"name", "Expert"},
                       {"price", 358800},
                       {"features", {"Unlimited files & manual Stages", "Complete automatic suite",
                                     "12 months of updates", "Priority support", "Manual checksum service"}}};
  return catalog;
}

nlohmann::json default_declaration() {
  return {{"en", kDeclarationEn},
          {"fr", kDeclarationFr},
          {"sources", {"FR Civil Code art. 1231-1", "FR Criminal Code art. 441-1"}},
          {"version", "2025-01"}};
}

// With 118800 cents, a 2000 bps discount and a 1000 bps commission: 99000 before VAT, 79200 after
// the discount, less 7920 commission, gives 71280.
std::int64_t purchase_price_cents(std::int64_t public_cents, std::int64_t discount_bps, std::int64_t commission_bps) {
  // Taking 20 % VAT out means dividing by 1.2, written as times 10 over 12 to stay in integers.
  const auto excl_vat = round_div(public_cents * 10, 12);
  const auto discounted = round_div(excl_vat * (kBpsScale - discount_bps), kBpsScale);
  // The commission is taken from the discounted price, not the public one, and is rounded before
  // it is subtracted. A half cent therefore goes to the commission: 5 cents at 1000 bps gives a
  // commission of 1 and leaves 4.
  return discounted - round_div(discounted * commission_bps, kBpsScale);
}

nlohmann::json prices_for(const nlohmann::ordered_json& catalog, std::int64_t discount_bps, std::int64_t commission_bps) {
  // Starts as an object so that a catalogue without priced plans yields {} and not null.
  nlohmann::json prices = nlohmann::json::object();
  for (const auto& [code, plan] : catalog.items()) {
    // A plan whose price is missing or not an integer gets no entry, so readers must allow for an
    // absent code. The contains test must come first, because operator[] on a const object needs
    // an existing key.
    if (plan.contains("price") && plan["price"].is_number_integer()) {
      prices[code] = purchase_price_cents(plan["price"].get<std::int64_t>(), discount_bps, commission_bps);
    }
  }
  return prices;
}

}  // namespace calvora::reseller
