// Routing and local checks of typed company numbers: every checksum rule with
// a valid number and a one-digit typo, and each route with the message a
// refusal carries.
#include "backend/registry/company_number.h"

#include <gtest/gtest.h>

namespace calvora::registry {
namespace {

TEST(CompanyNumberChecks, ValidNumbersPassAndTyposFail) {
  struct Case {
    bool (*check)(std::string_view);
    const char* number;
    bool valid;
  };
  const Case cases[] = {
      {siren_valid, "404833048", true},         {siren_valid, "404833047", false},
      {siren_valid, "40483304", false},         {siret_valid, "73282932000074", true},
      {siret_valid, "73282932000079", false},   {siret_valid, "35600000000048", true},   // La Poste head office
      {siret_valid, "35600000049837", true},    // La Poste: digit sum a multiple of 5
      {siret_valid, "35600000049838", false},   {nip_valid, "7740001454", true},
      {nip_valid, "7740001455", false},         {nip_valid, "774000145", false},
      {lei_valid, "5493001KJTIIGC8Y1R12", true}, {lei_valid, "5493001KJTIIGC8Y1R13", false},
      {lei_valid, "5493001KJTIIGC8Y1RAB", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.check(c.number), c.valid) << c.number;
}

TEST(CompanyNumberChecks, FrenchVatKey) {
  EXPECT_EQ(french_vat_number("552081317"), "FR03552081317");
  EXPECT_EQ(french_vat_number("404833048"), "FR83404833048");
}

TEST(CompanyNumberRouting, EachFormGoesToItsRegistry) {
  struct Case {
    const char* typed;
    NumberKind kind;
    const char* country;
    const char* number;
  };
  const Case cases[] = {
      {" 404 833 048 ", NumberKind::siren, "FR", "404833048"},
      {"732 829 320 00074", NumberKind::siret, "FR", "73282932000074"},
      {"774-000-14-54", NumberKind::nip, "PL", "7740001454"},
      {"pl 774-000-14-54", NumberKind::nip, "PL", "7740001454"},
      {"5493001kjtiigc8y1r12", NumberKind::lei, "", "5493001KJTIIGC8Y1R12"},
      {"FR83 404833048", NumberKind::eu_vat, "FR", "83404833048"},
      {"DE136695976", NumberKind::eu_vat, "DE", "136695976"},
      {"GR094259216", NumberKind::eu_vat, "GR", "094259216"},
      {"CN91110000600037341L", NumberKind::national, "CN", "91110000600037341L"},
      {"US 4348344", NumberKind::national, "US", "4348344"},
  };
  for (const auto& c : cases) {
    const auto routed = classify_number(c.typed);
    EXPECT_EQ(routed.kind, c.kind) << c.typed;
    EXPECT_EQ(routed.country, c.country) << c.typed;
    EXPECT_EQ(routed.number, c.number) << c.typed;
  }
  EXPECT_EQ(vies_code("GR"), "EL");
  EXPECT_EQ(vies_code("GB"), "");
}

TEST(CompanyNumberRouting, RefusalsCarryTheirMessage) {
  struct Case {
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"", kInvalidNumber},
      {"404833047", kInvalidNumber},            // SIREN typo
      {"73282932000079", kInvalidNumber},       // SIRET typo
      {"7740001455", kInvalidNip},
      {"PL7740001455", kInvalidNip},
      {"PL774000145", kNipLength},
      {"12345678", kCountryCodeNeeded},
      {"FR84404833048", kInvalidNumber},        // wrong French VAT key
      {"FR83404833047", kInvalidNumber},        // SIREN inside fails
      {"FR123", kInvalidNumber},                // too short to hold a SIREN
      {"DE 1366_95976", kInvalidNumber},        // not a number at all
      {"1A2345678", kInvalidNumber},
      {"ZZ12345678", kInvalidCountryCode},      // not a country at all
      {"12345678901234567890123456789012345678901", kInvalidNumber},  // over the field's limit
  };
  for (const auto& c : cases) {
    try {
      classify_number(c.typed);
      ADD_FAILURE() << c.typed << " was accepted";
    } catch (const LookupRefusal& refusal) {
      EXPECT_EQ(refusal.message, c.message) << c.typed;
    }
  }
}

}  // namespace
}  // namespace calvora::registry
