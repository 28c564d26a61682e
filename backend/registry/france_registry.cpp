/*
 * Builds request paths for the French company search and reads its answers into the common lookup
 * result. read_france_answer takes the first company, picks the head office or the matching
 * establishment as its place, and fills the fields from both. An empty optional means no record,
 * while closed companies and unusable answers are thrown as LookupRefusal. The helpers give empty
 * text for absent data, so the reader can fall back from one field to the next.
 */
#include "backend/registry/france_registry.h"

namespace calvora::registry {

namespace {

constexpr std::string_view kMasked = "[NON-DIFFUSIBLE]";
constexpr int kHttpOk = 200;
// Officers who represent the company; auditors and others are skipped.
constexpr std::string_view kRepresentativeTitles[] = {"Président", "Gérant", "Directeur général"};

// Reads a string field and gives "" when it is absent, of another type or masked. The marker is
// searched for anywhere in the value, so a longer text that contains it is dropped whole.
std::string text(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return {};
  auto value = found->get<std::string>();
  return value.find(kMasked) == std::string::npos ? value : std::string();
}

// Skips empty parts, so missing fields leave no double spaces: "12", "", "RUE", "HAUTE" gives "12
// RUE HAUTE".
std::string joined(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

std::string street_of(const nlohmann::json& place) {
  return joined({text(place, "complement_adresse"), text(place, "numero_voie"), text(place, "indice_repetition"),
                 text(place, "type_voie"), text(place, "libelle_voie"), text(place, "distribution_speciale")});
}

// The one-line address ends with the postal code and the city, which have their own fields.
std::string street_from_line(const std::string& line, const std::string& postal_code, const std::string& city) {
  // With 75002 and PARIS the tail is " 75002 PARIS", and "12 RUE HAUTE 75002 PARIS" becomes "12
  // RUE HAUTE". When both are empty the tail is a lone space, which the size test below leaves
  // alone.
  const auto tail = " " + joined({postal_code, city});
  if (tail.size() > 1 && line.size() > tail.size() && line.ends_with(tail)) return line.substr(0, line.size() - tail.size());
  return line;
}

// The first officer in the register's order whose title fits decides; the order of the title list
// does not matter. Titles are compared by their beginning, so "Présidente" and "Président de SAS"
// fit too. An officer without a personal name is given by denomination, as for a company that
// holds the office.
std::string representative_of(const nlohmann::json& company) {
  const auto officers = company.find("dirigeants");
  if (officers == company.end() || !officers->is_array()) return {};
  for (const auto& officer : *officers) {
    const auto title = text(officer, "qualite");
    for (const auto prefix : kRepresentativeTitles) {
      if (!title.starts_with(prefix)) continue;
      const auto person = joined({text(officer, "prenoms"), text(officer, "nom")});
      return person.empty() ? text(officer, "denomination") : person;
    }
  }
  return {};
}

// Prefers the establishment's trade name, then its first sign if not masked, then the company's
// short name. Signs after the first are not looked at.
std::string trade_name_of(const nlohmann::json& company, const nlohmann::json& place) {
  if (auto name = text(place, "nom_commercial"); !name.empty()) return name;
  if (const auto signs = place.find("liste_enseignes"); place.is_object() && signs != place.end() &&
                                                         signs->is_array() && !signs->empty()) {
    if (auto sign = signs->front().is_string() ? signs->front().get<std::string>() : ""; sign.find(kMasked) == std::string::npos) {
      if (!sign.empty()) return sign;
    }
  }
  return text(company, "sigle");
}

}  // namespace

std::string france_search_path(const std::string& digits) { return "/search?q=" + digits + "&page=1&per_page=1"; }

std::optional<nlohmann::json> read_france_answer(const CompanyNumber& number, int status, const nlohmann::json& body) {
  // Any other status or shape says nothing about the company, so it is refused as temporary and
  // not as not found.
  if (status != kHttpOk || !body.is_object()) throw LookupRefusal{kSearchUnavailable, true};
  const auto results = body.find("results");
  if (results == body.end() || !results->is_array()) throw LookupRefusal{kSearchUnavailable, true};
  if (results->empty()) return std::nullopt;
  const auto& company = results->front();
  if (text(company, "etat_administratif") == "C") throw LookupRefusal{kCompanyClosed};

  // A copy, because a SIRET query replaces it with the matching establishment and may then switch
  // back to the head office.
  auto place = company.value("siege", nlohmann::json::object());
  if (number.kind == NumberKind::siret) {
    const auto matches = company.find("matching_etablissements");
    // The company is known but this establishment is not listed; the empty answer makes ask_france
    // ask again with the SIREN.
    if (matches == company.end() || !matches->is_array() || matches->empty()) return std::nullopt;
    place = matches->front();
    // An establishment can be closed ("F") while its company, tested above for "C", is still open.
    if (text(place, "etat_administratif") == "F") throw LookupRefusal{kCompanyClosed};
    // The reduced establishment record has no street parts: the head office's
    // are right only when this establishment is the head office.
    if (street_of(place).empty() && place.value("est_siege", false)) {
      place = company.value("siege", nlohmann::json::object());
    }
  }

  const auto siren = text(company, "siren");
  auto legal_name = text(company, "nom_raison_sociale");
  if (legal_name.empty()) legal_name = text(company, "nom_complet");
  std::string tax_number;
  // The register's own VAT number wins; otherwise it is computed. siren_valid guards the
  // computation, since french_vat_number does arithmetic on unchecked characters. Without either,
  // the tax number stays empty.
  if (const auto vat = company.find("tva"); vat != company.end() && vat->is_array() && !vat->empty() &&
                                            vat->front().is_string()) {
    tax_number = vat->front().get<std::string>();
  } else if (siren_valid(siren)) {
    tax_number = french_vat_number(siren);
  }
  auto city = text(place, "libelle_commune");
  if (city.empty()) city = text(place, "libelle_commune_etranger");
  auto address = street_of(place);
  // Reached when the street parts are missing, as for an establishment that is not the head
  // office; the street is then cut out of the one-line address.
  if (address.empty()) address = street_from_line(text(place, "adresse"), text(place, "code_postal"), city);
  auto country = text(place, "code_pays_etranger");

  return nlohmann::json{{"source", kFranceSource},
                        {"legal_name", legal_name},
                        {"trade_name", trade_name_of(company, place)},
                        {"address", address},
                        {"postal_code", text(place, "code_postal")},
                        {"city", city},
                        {"country", country.empty() ? "FR" : country},
                        {"company_number", number.kind == NumberKind::siret ? number.number : siren},
                        {"tax_number", tax_number},
                        {"legal_representative", representative_of(company)}};
}

}  // namespace calvora::registry
