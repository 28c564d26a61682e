// The default plan catalogue and declaration, and the purchase price rule.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace calvora::reseller {

// Plan code → {name, price (cents incl. 20 % VAT), features}; key order is display order.
nlohmann::ordered_json default_catalog();
// {en, fr, sources, version}
nlohmann::json default_declaration();

// Price excluding VAT, then the partner discount, then the commission; each
// step rounds to the nearest cent, halves upward.
std::int64_t purchase_price_cents(std::int64_t public_cents, std::int64_t discount_bps, std::int64_t commission_bps);

// Plan code → purchase price for these terms.
nlohmann::json prices_for(const nlohmann::ordered_json& catalog, std::int64_t discount_bps, std::int64_t commission_bps);

}  // namespace calvora::reseller
