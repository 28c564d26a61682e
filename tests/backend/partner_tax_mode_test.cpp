// The VAT treatment an approval fixes, over the countries and VAT numbers the
// review desk meets: what VIES says, what the registry said at registration,
// and when the decision has to wait for VIES.
#include <gtest/gtest.h>

#include "backend/reseller/tax_mode.h"

namespace calvora::reseller {
namespace {

// An object without a source or a number, for a partner of whom registration stored nothing.
const nlohmann::json kNoRegistry = nlohmann::json::object();
// The number is stored with spaces while the cases pass DE123456789, so the match holds only if
// both are compared in one normal form.
const nlohmann::json kViesRecord{{"source", "EU VIES"}, {"tax_number", "DE 123 456 789"}};
// Carries the same number as the VIES record, so the source alone makes the outcome differ.
const nlohmann::json kOtherSource{{"source", "GLEIF"}, {"tax_number", "DE123456789"}};

struct Case {
  const char* name;
  const char* country;
  const char* vat_number;
  // Three states: VIES said yes, VIES said no, or nullopt when there is no answer. A refusal
  // settles the case, silence may not.
  std::optional<bool> vies;
  nlohmann::json registry;
  // Empty when no treatment can be fixed yet and the decision has to wait.
  std::optional<std::string> expected;
};

// Rows with nullopt for VIES and a France VAT result show that a missing, unprefixed or
// foreign-prefixed number is settled at once, without waiting for an answer that could not help.
TEST(PartnerTaxMode, DecisionTable) {
  const Case cases[] = {
      {"french company", "FR", "FR40303265045", true, kNoRegistry, kTaxFranceVat},
      {"french company typed lower case", "fr", "", std::nullopt, kNoRegistry, kTaxFranceVat},
      {"outside the EU", "CH", "CHE-123.456.789", std::nullopt, kNoRegistry, kTaxExport},
      {"outside the EU, even with VIES yes", "US", "DE123456789", true, kNoRegistry, kTaxExport},
      {"norway is not in the EU", "NO", "NO123456789", std::nullopt, kNoRegistry, kTaxExport},
      {"EU with a valid number", "DE", "DE123456789", true, kNoRegistry, kTaxReverseCharge},
      {"EU with spaces and dots", "de", "de 123.456.789", true, kNoRegistry, kTaxReverseCharge},
      {"EU refused by VIES", "DE", "DE123456789", false, kNoRegistry, kTaxFranceVat},
      {"EU without a number", "PL", "", std::nullopt, kNoRegistry, kTaxFranceVat},
      {"EU with another country's prefix", "BE", "DE123456789", std::nullopt, kNoRegistry, kTaxFranceVat},
      {"EU with a prefix only", "DE", "DE", std::nullopt, kNoRegistry, kTaxFranceVat},
      {"EU number without its prefix", "DE", "123456789", std::nullopt, kNoRegistry, kTaxFranceVat},
      {"greece uses EL", "GR", "EL094259216", true, kNoRegistry, kTaxReverseCharge},
      {"greece with GR prefix", "GR", "GR094259216", std::nullopt, kNoRegistry, kTaxFranceVat},
      {"VIES silent, registry confirmed the number", "DE", "DE123456789", std::nullopt, kViesRecord, kTaxReverseCharge},
      {"VIES silent, registry confirmed another number", "DE", "DE999999999", std::nullopt, kViesRecord, std::nullopt},
      {"VIES silent, registry was not VIES", "DE", "DE123456789", std::nullopt, kOtherSource, std::nullopt},
      {"VIES silent, nothing stored", "DE", "DE123456789", std::nullopt, kNoRegistry, std::nullopt},
      {"VIES's answer beats the stored one", "DE", "DE123456789", false, kViesRecord, kTaxFranceVat},
  };
  for (const auto& c : cases) {
    // The rows share this one assertion, so the case name in the message tells which one failed.
    EXPECT_EQ(decide_tax_mode(c.country, c.vat_number, c.vies, c.registry).tax_mode, c.expected) << c.name;
  }
}

// An empty result means there is nothing to ask. Greece is asked under EL, its VAT prefix,
// although its country code is GR.
TEST(PartnerTaxMode, OnlyEuNumbersOutsideFranceGoToVies) {
  const std::pair<const char*, const char*> asked[] = {{"DE", "DE123456789"}, {"it", "it 0123 4567 890"},
                                                       {"GR", "EL094259216"}};
  for (const auto& [country, number] : asked) EXPECT_TRUE(vat_number_to_check(country, number)) << country;
  const std::pair<const char*, const char*> not_asked[] = {
      {"FR", "FR40303265045"}, {"CH", "CHE123456789"}, {"DE", ""}, {"DE", "FR40303265045"}, {"", "DE123456789"}};
  // The last two pairs fail on the country: a German partner with a French number, and a number
  // without any country.
  for (const auto& [country, number] : not_asked) EXPECT_FALSE(vat_number_to_check(country, number)) << country << number;
  // The number comes back in the form to send: upper case and without spaces.
  EXPECT_EQ(vat_number_to_check("it", "it 0123 4567 890"), "IT01234567890");
}

}  // namespace
}  // namespace calvora::reseller
