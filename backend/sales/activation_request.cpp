/*
 * Turns the JSON body of an activation call into a checked request, or throws an ApiError at the
 * first field that fails. A body with nothing but an id leaves early and comes back without a
 * request, which means a resume. The clock and the current declaration version are passed in, so
 * the result depends on the arguments alone. request_digest then condenses a checked request into
 * a hash by which two requests can be compared.
 */
#include "backend/sales/activation_request.h"

#include <cctype>
#include <cstdio>

#include "backend/crypto/crypto.h"
#include "backend/auth/email_address.h"
#include "backend/http/api_error.h"
#include "backend/sales/licence_terms.h"
#include "backend/sales/proofs.h"
#include "backend/sales/sales_messages.h"
#include "backend/sales/sales_settings.h"
#include "backend/text/text.h"
#include "backend/http/json_reader.h"

namespace calvora::sales {

namespace {

using http::text_field;

using http::ApiError;
using http::ErrorKind;

// The easternmost time zone is UTC+14: a date that is today there is not in the future.
constexpr std::chrono::hours kEarliestZoneAhead{14};
constexpr std::size_t kMaxLanguageLength = 8;
constexpr std::size_t kDateLength = 10;

// Trims before checking, so a name made of spaces counts as empty. Length is counted in code
// points, not bytes, so accented letters cost no more than plain ones.
std::string checked_name(const nlohmann::json& body, const char* key) {
  auto name = text::trimmed(text_field(body, key));
  if (name.empty() || text::code_points(name) > kMaxNameLength || text::has_control(name)) {
    throw ApiError(ErrorKind::bad_request, kEnterNames);
  }
  return name;
}

// Never rejects the body: a code that is not one to eight lowercase letters falls back to English.
// "fr" is kept, while "FR", "en-GB" and an empty value all become "en".
std::string language_of(const nlohmann::json& body) {
  auto code = text_field(body, "language");
  bool plausible = !code.empty() && code.size() <= kMaxLanguageLength;
  for (const auto c : code) plausible = plausible && std::islower(static_cast<unsigned char>(c));
  return plausible ? code : "en";
}

// A null value counts as absent, so {id, plan: null} is still a resume. One non-null value under
// another key, even an unknown one, makes the body a full request.
bool only_id(const nlohmann::json& body) {
  for (const auto& [key, value] : body.items()) {
    if (key != "id" && !value.is_null()) return false;
  }
  return true;
}

}  // namespace

bool valid_transfer_date(const std::string& text, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // The length test comes first, which keeps the fixed positions 4 and 7 in range.
  if (text.size() != kDateLength || text[4] != '-' || text[7] != '-') return false;
  // With digits proven here, std::stoi below can neither throw nor accept a sign or a space.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && i != 7 && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  const year_month_day date{year{std::stoi(text.substr(0, 4))}, month{static_cast<unsigned>(std::stoi(text.substr(5, 2)))},
                            day{static_cast<unsigned>(std::stoi(text.substr(8, 2)))}};
  // Refuses well-formed text that is no calendar day, such as 2023-02-30.
  if (!date.ok()) return false;
  // At 11:00 UTC on 1 May the shifted clock reads 01:00 on 2 May, so 2 May is accepted and 3 May
  // refused.
  return sys_days{date} <= floor<days>(now + kEarliestZoneAhead);
}

ParsedActivation parse_activation(const nlohmann::json& body, const nlohmann::json& declaration_version,
                                  std::chrono::system_clock::time_point now) {
  if (!body.is_object()) throw ApiError(ErrorKind::bad_request, kInvalidActivation);
  ParsedActivation parsed;
  parsed.id = text_field(body, "id");
  // Checked before the resume branch, so both kinds of body carry a valid id.
  if (!valid_reference(parsed.id)) throw ApiError(ErrorKind::bad_request, kInvalidActivation);
  if (only_id(body)) return parsed;

  ActivationRequest r;
  r.id = parsed.id;
  r.first_name = checked_name(body, "first_name");
  r.last_name = checked_name(body, "last_name");
  const auto email = auth::normalize_email(text_field(body, "email"));
  if (!email) throw ApiError(ErrorKind::bad_request, kInvalidCustomerEmail);
  r.email = *email;
  r.kind = text_field(body, "kind");
  r.plan = text_field(body, "plan");
  if (!valid_sale_kind(r.kind) || r.plan.empty()) throw ApiError(ErrorKind::bad_request, kInvalidLicence);
  const auto proof = body.find("proof_id");
  // A missing, null or empty proof means nothing was uploaded and gets its own message; a value
  // that is present but malformed gets kInvalidProof below.
  if (proof == body.end() || proof->is_null() || (proof->is_string() && proof->get<std::string>().empty())) {
    throw ApiError(ErrorKind::bad_request, kUploadProofFirst);
  }
  r.proof_id = text_field(body, "proof_id");
  if (!valid_reference(r.proof_id)) throw ApiError(ErrorKind::bad_request, kInvalidProof);
  r.transfer_date = text_field(body, "transfer_date");
  if (!valid_transfer_date(r.transfer_date, now)) throw ApiError(ErrorKind::bad_request, kTransferDate);
  // Absent or null leaves the reference unset. Once a value is given it must be usable: blank text
  // or a non-string is refused, not ignored.
  if (const auto reference = body.find("transfer_reference"); reference != body.end() && !reference->is_null()) {
    const auto given = reference->is_string() ? text::trimmed(reference->get<std::string>()) : std::string();
    if (given.empty() || text::code_points(given) > kMaxTransferReferenceLength || text::has_control(given)) {
      throw ApiError(ErrorKind::bad_request, kEnterReference);
    }
    r.transfer_reference = given;
  }
  const auto cents = body.find("transfer_cents");
  // Only a JSON integer passes, so 12.0 and "12" are refused; zero is allowed.
  if (cents == body.end() || !cents->is_number_integer() || cents->get<std::int64_t>() < 0) {
    throw ApiError(ErrorKind::bad_request, kTransferAmount);
  }
  r.transfer_cents = cents->get<std::int64_t>();
  r.terms_version = body.value("terms_version", nlohmann::json());
  // The attestation must be the JSON value true; 1 or "true" does not count. Versions are compared
  // as JSON values, so the number 2 does not match the string "2".
  if (body.value("attested", nlohmann::json()) != true || r.terms_version != declaration_version) {
    throw ApiError(ErrorKind::bad_request, kAcceptDeclaration);
  }
  r.language = language_of(body);
  parsed.request = std::move(r);
  return parsed;
}

// Hashes the checked fields, not the raw body: " Ana" and "Ana" give the same digest, as do a null
// and an absent transfer_reference. Adding or renaming a key here changes the digest of every
// request.
std::string request_digest(const ActivationRequest& r) {
  const nlohmann::json canonical{{"id", r.id},
                                 {"first_name", r.first_name},
                                 {"last_name", r.last_name},
                                 {"email", r.email},
                                 {"kind", r.kind},
                                 {"plan", r.plan},
                                 {"proof_id", r.proof_id},
                                 {"transfer_date", r.transfer_date},
                                 {"transfer_reference", r.transfer_reference ? nlohmann::json(*r.transfer_reference) : nlohmann::json()},
                                 {"transfer_cents", r.transfer_cents},
                                 {"terms_version", r.terms_version},
                                 {"language", r.language}};
  // nlohmann::json sorts object keys, so the text is canonical.
  return crypto::sha256_hex(canonical.dump());
}

}  // namespace calvora::sales
