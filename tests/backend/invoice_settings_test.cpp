// The maker's settings (defaults, overrides, refusals that name the setting)
// and the way amounts and rates are written on an invoice.
#include <gtest/gtest.h>

#include <map>

#include "backend/invoice/invoice_text.h"
#include "backend/invoice/maker_settings.h"

namespace calvora::invoice {
namespace {

// The closure owns the map, moved into it, so the lookup stays valid after the temporary argument
// is gone. A name absent from the map gives nullopt, while a name mapped to "" gives an empty
// string; the tests rely on that difference.
MakerLookup lookup_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(MakerSettings, DefaultsDescribeACompleteSeller) {
  // With an empty map each lookup returns nullopt, so what is checked here comes from the defaults
  // alone.
  const auto maker = maker_settings_from(lookup_of({}));
  EXPECT_FALSE(maker.party.name.empty());
  EXPECT_FALSE(maker.party.address_lines.empty());
  EXPECT_EQ(maker.party.country, "FR");
  EXPECT_FALSE(maker.party.vat_number.empty());
  // The default maker has two bank detail entries; the next test blanks IBAN and BIC and expects
  // none.
  EXPECT_EQ(maker.bank_details().size(), 2u);
}

TEST(MakerSettings, OverridesAreTrimmedAndAddressSplitIntoLines) {
  // The address is cut at the bars into three pieces, and the middle one is blank after trimming
  // and dropped, which leaves two lines. IBAN and BIC are set to empty text, which counts as an
  // override: it clears the default instead of falling back to it.
  const auto maker = maker_settings_from(lookup_of({{"CALVORA_MAKER_NAME", "  Calvora SAS "},
                                                    {"CALVORA_MAKER_ADDRESS", "5 quai Test | | 69002 Lyon"},
                                                    {"CALVORA_MAKER_COUNTRY", "FR"},
                                                    {"CALVORA_MAKER_EMAIL", "factures@calvora.example"},
                                                    {"CALVORA_MAKER_IBAN", ""},
                                                    {"CALVORA_MAKER_BIC", ""}}));
  EXPECT_EQ(maker.party.name, "Calvora SAS");
  EXPECT_EQ(maker.party.address_lines, (std::vector<std::string>{"5 quai Test", "69002 Lyon"}));
  EXPECT_EQ(maker.party.email, "factures@calvora.example");
  EXPECT_TRUE(maker.bank_details().empty());
}

// Holds bare pointers, so the text behind them has to outlive the parameterised tests.
struct Refusal {
  const char* setting;
  const char* value;
};

// One character over the limit. It lives at namespace scope because the case below keeps just the
// pointer from c_str().
const std::string kTooLong(kMaxMakerFieldLength + 1, 'x');

class MakerSettingsRefusal : public ::testing::TestWithParam<Refusal> {};

// One setting is given and the others stay at their defaults, which are accepted, so the refusal
// can be pinned on that setting. An exception of another type is not caught here and fails the
// test.
TEST_P(MakerSettingsRefusal, NamesTheSetting) {
  const auto& c = GetParam();
  try {
    maker_settings_from(lookup_of({{c.setting, c.value}}));
    FAIL() << c.setting << "=" << c.value << " was accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find(c.setting), std::string::npos) << error.what();
  }
}

// The values are wrong in different ways: blank once trimmed, a line break inside, too long, no
// address line left, seven address lines, a country in lower case or with three letters.
INSTANTIATE_TEST_SUITE_P(
    BadValues, MakerSettingsRefusal,
    ::testing::Values(Refusal{"CALVORA_MAKER_NAME", "   "}, Refusal{"CALVORA_MAKER_NAME", "Calvora\nSAS"},
                      Refusal{"CALVORA_MAKER_NAME", kTooLong.c_str()},
                      Refusal{"CALVORA_MAKER_ADDRESS", " | "}, Refusal{"CALVORA_MAKER_ADDRESS", "a|b|c|d|e|f|g"},
                      Refusal{"CALVORA_MAKER_COUNTRY", "fr"}, Refusal{"CALVORA_MAKER_COUNTRY", "FRA"},
                      Refusal{"CALVORA_MAKER_EMAIL", "billing"}, Refusal{"CALVORA_MAKER_EMAIL", "@calvora.example"},
                      Refusal{"CALVORA_MAKER_IBAN", "FR76-0000"}, Refusal{"CALVORA_MAKER_BIC", "calvfrpp"}));

struct MoneyCase {
  std::int64_t cents;
  const char* english;
  const char* french;
};

TEST(InvoiceText, EurosInEitherLanguage) {
  // 5 cents needs a padding zero, 99999 and 100000 sit on either side of the first thousands
  // separator, and 123456789 needs two of them. A minus sign goes before the euro sign in English.
  const MoneyCase cases[] = {{0, "€0.00", "0,00 €"},
                             {5, "€0.05", "0,05 €"},
                             {99999, "€999.99", "999,99 €"},
                             {100000, "€1,000.00", "1 000,00 €"},
                             {123456789, "€1,234,567.89", "1 234 567,89 €"},
                             {-2500, "-€25.00", "-25,00 €"}};
  for (const auto& c : cases) {
    EXPECT_EQ(format_euros(c.cents, "en"), c.english) << c.cents;
    EXPECT_EQ(format_euros(c.cents, "fr"), c.french) << c.cents;
    EXPECT_EQ(format_euros(c.cents, "pt"), c.english) << "other languages read as English";
  }
}

TEST(InvoiceText, RatesAndTreatments) {
  // Rates are in hundredths of a percent: 2000 is 20 and 550 is 5.5, with no trailing zeros
  // written. French takes a comma and a space before the sign.
  EXPECT_EQ(format_rate(2000, "en"), "20%");
  EXPECT_EQ(format_rate(2000, "fr"), "20 %");
  EXPECT_EQ(format_rate(550, "en"), "5.5%");
  EXPECT_EQ(format_rate(550, "fr"), "5,5 %");
  EXPECT_EQ(format_rate(0, "en"), "0%");
  EXPECT_EQ(treatment_from_mode("reverse_charge"), TaxTreatment::reverse_charge);
  EXPECT_EQ(treatment_from_mode("france_vat"), TaxTreatment::france_vat);
  EXPECT_EQ(treatment_from_mode("export"), TaxTreatment::export_sale);
  // Matching is case-sensitive, and unknown or empty text gives nullopt, not a default treatment.
  EXPECT_EQ(treatment_from_mode("Export"), std::nullopt);
  EXPECT_EQ(treatment_from_mode(""), std::nullopt);
}

}  // namespace
}  // namespace calvora::invoice
