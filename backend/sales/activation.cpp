/*
 * Records a sale from an activation request and carries it through its remaining steps, so that
 * repeating a request under the same id continues that sale and creates no second one. activate
 * holds the sale's lock throughout. accept checks and stores a new sale in one transaction, while
 * check_resume confirms that an existing one belongs to the caller. The remaining steps then run
 * from the sale's id alone, which is why the row must be committed first, and result_of reads the
 * state back for the reply.
 */
#include "backend/sales/activation.h"

#include "backend/db/timestamps.h"
#include "backend/http/api_error.h"
#include "backend/sales/activation_request.h"
#include "backend/sales/activation_steps.h"
#include "backend/sales/proofs.h"
#include "backend/sales/quote.h"
#include "backend/sales/sale_record.h"
#include "backend/sales/sale_writes.h"
#include "backend/sales/sales_access.h"
#include "backend/sales/sales_messages.h"

namespace calvora::sales {

namespace {

using http::ApiError;
using http::ErrorKind;

constexpr db::Query kSaleOwner{"sales_sale_owner",
                               "SELECT reseller_id, request_digest, status FROM cv_reseller_sales WHERE id = ?1"};
constexpr db::Query kOpenSaleForCustomer{"sales_open_sale_for_customer",
                                         "SELECT id FROM cv_reseller_sales WHERE email = ?1 AND status = 'processing'"
                                         " AND id <> ?2 LIMIT 1"};
constexpr db::Query kMailStatus{"sales_mail_status", "SELECT status FROM mail_outbox WHERE id = ?1"};
constexpr db::Query kTeamMail{"sales_team_mail", "SELECT team_mail_id FROM cv_reseller_sales WHERE id = ?1"};

// Holds one sale's lock for the life of a request.
class SaleGuard {
 public:
  // lock_for reads id_, not the moved-from id. This relies on the members being declared in the
  // order locks_, id_, mutex_, since that is the order they are initialized in.
  SaleGuard(SaleLocks& locks, std::string id) : locks_(locks), id_(std::move(id)), mutex_(locks_.lock_for(id_)) {
    mutex_->lock();
  }
  ~SaleGuard() {
    mutex_->unlock();
    // The shared pointer keeps the mutex alive until release has returned.
    locks_.release(id_, mutex_);
  }
  SaleGuard(const SaleGuard&) = delete;
  SaleGuard& operator=(const SaleGuard&) = delete;

 private:
  SaleLocks& locks_;
  std::string id_;
  std::shared_ptr<std::mutex> mutex_;
};

// Copies the company's details into the sale, so later profile edits leave the record as it was. A
// key missing from the profile and an undecided tax mode both become "", so every key is present.
nlohmann::json company_snapshot(const reseller::Member& member) {
  nlohmann::json snapshot = nlohmann::json::object();
  for (const char* key : {"legal_name", "trade_name", "address", "postal_code", "city", "country", "company_number",
                          "tax_number", "email"}) {
    snapshot[key] = member.profile.value(key, std::string());
  }
  snapshot["tax_mode"] = member.tax_mode.value_or(std::string());
  return snapshot;
}

// An empty object means there was no earlier licence; a licence without a reseller keeps the key
// with null.
nlohmann::json basis_json(const std::optional<CurrentLicence>& licence) {
  if (!licence) return nlohmann::json::object();
  return {{"plan", licence->plan},
          {"expires_at", licence->expires_at},
          {"reseller_id", licence->reseller_id ? nlohmann::json(*licence->reseller_id) : nlohmann::json()}};
}

// A string is taken as it is because dump would add quotes: "3" and the number 3 both give 3.
std::string version_text(const nlohmann::json& version) {
  return version.is_string() ? version.get<std::string>() : version.dump();
}

enum class Acceptance { recorded, existing };

// One transaction: either the sale is recorded with its proof attached, or nothing is.
Acceptance accept(SalesService& sales, const reseller::RequestCaller& sender, const ActivationRequest& r) {
  auto& context = *sales.context;
  // The same digest is compared with a stored sale and saved with a new one, which is how a repeat
  // is told from a different request that reuses the id.
  const auto digest = request_digest(r);
  auto outcome = Acceptance::recorded;
  context.database.transaction([&](db::Connection& c) {
    const auto caller = selling_caller(c, sender);
    // Must come before the proof checks: on a repeat the proof already belongs to this sale and
    // would be refused as used.
    if (const auto existing = c.query_one(kSaleOwner, {r.id})) {
      if (existing->text("reseller_id") != caller.user.id || existing->text("request_digest") != digest) {
        throw ApiError(ErrorKind::conflict, kActivationReused);
      }
      outcome = Acceptance::existing;
      // Leaves only the lambda; outcome carries the result out of the transaction.
      return;
    }
    const auto& member = *caller.member;
    const auto now = std::chrono::system_clock::now();
    const auto proof = find_proof(c, r.proof_id);
    if (!proof || proof->reseller_id != caller.user.id) throw ApiError(ErrorKind::not_found, kProofNotFound);
    if (proof->sale_id) throw ApiError(ErrorKind::conflict, kProofUsed);
    if (!context.buckets.exists(c, storage::kRecordsBucket, proof->object_path)) {
      throw ApiError(ErrorKind::unprocessable, kProofUnverified, {}, "receipt file missing: " + proof->object_path);
    }
    // The query does not filter by reseller, so a sale still in progress for this address blocks a
    // new one whoever is selling.
    if (c.query_one(kOpenSaleForCustomer, {r.email, r.id})) throw ApiError(ErrorKind::conflict, kSaleInProgress);
    const auto quote = make_quote(c, sales, member, {r.email, r.kind, r.plan}, now);
    // The amount is compared with a total computed here, and must match to the cent: for a total
    // of 24000, both 23999 and 24001 are refused.
    if (r.transfer_cents != quote.pricing.total_cents) throw ApiError(ErrorKind::bad_request, kTransferAmount);
    if (credit_limit_reached(quote.open_cents, quote.pricing.total_cents, quote.limit_cents)) {
      throw ApiError(ErrorKind::forbidden, kActivationLimit);
    }
    NewSale sale;
    sale.id = r.id;
    sale.reseller_id = caller.user.id;
    sale.request_digest = digest;
    sale.first_name = r.first_name;
    sale.last_name = r.last_name;
    sale.email = quote.email;
    sale.plan = r.plan;
    sale.kind = r.kind;
    sale.pricing = pricing_json(quote.pricing);
    sale.public_cents = quote.pricing.public_cents;
    sale.public_excl_vat_cents = quote.pricing.public_excl_vat_cents;
    sale.net_cents = quote.pricing.net_cents;
    sale.total_cents = quote.pricing.total_cents;
    // Uses the same instant as the quote, so the acceptance time and the terms worked out for it
    // agree.
    sale.accepted_at = db::time_text(now);
    sale.company_snapshot = company_snapshot(member);
    sale.license_payload = {{"expiresAt", quote.change.expires_at}, {"plan", r.plan}};
    sale.licence_basis = basis_json(quote.change.previous);
    sale.transfer_date = r.transfer_date;
    sale.transfer_reference = r.transfer_reference;
    const auto& declaration = context.settings.declaration;
    // The English text is stored whatever the language of the sale.
    sale.declaration = {{"text", declaration.value("en", std::string())}, {"version", r.terms_version}};
    sale.terms_version = version_text(r.terms_version);
    sale.language = r.language;
    sale.proof_id = r.proof_id;
    insert_sale(c, context.changes, sale, db::now_text());
    // Shares the transaction with the insert, so a receipt cannot be taken without its sale; from
    // then on the sale_id check above refuses it for another one.
    attach_proof(c, r.proof_id, r.id);
  });
  return outcome;
}

// A resume: the sale must be the caller's.
void check_resume(SalesService& sales, const reseller::RequestCaller& sender, const std::string& id) {
  sales.context->database.transaction([&](db::Connection& c) {
    const auto caller = reseller::signed_in_caller(c, sender);
    const auto existing = c.query_one(kSaleOwner, {id});
    if (!existing || existing->text("reseller_id") != caller.user.id) {
      throw ApiError(ErrorKind::not_found, kActivationNotFound);
    }
    // Finishing a sale is selling: the same rights as a new one.
    if (existing->text("status") != kSaleActive) selling_caller(c, sender);
  });
}

ActivationResult result_of(SalesService& sales, const std::string& id) {
  ActivationResult result;
  sales.context->database.transaction([&](db::Connection& c) {
    const auto row = find_sale(c, id);
    if (!row) throw ApiError(ErrorKind::not_found, kActivationNotFound);
    result.sale = sale_json(*row);
    const auto mail = c.query_one(kTeamMail, {id});
    // A sale with no team mail yet, or whose mail is not found in the outbox, ends up as
    // "pending", like one that is still unsent.
    const auto status = mail && !mail->is_null("team_mail_id")
                            ? c.query_one(kMailStatus, {mail->text("team_mail_id")})
                            : std::nullopt;
    result.team_email = status && status->text("status") == "sent" ? "sent" : "pending";
  });
  // Looked up by sale id outside the transaction, as it comes from the service's credentials and
  // not from the connection. The current time is passed because the password may be shown only for
  // a while.
  result.password = sales.credentials.find(id, std::chrono::system_clock::now());
  return result;
}

}  // namespace

ActivationResult activate(SalesService& sales, const reseller::RequestCaller& sender, const ParsedActivation& input) {
  // Taken before anything is read, so of two simultaneous requests with one id the second waits,
  // then finds the recorded sale. The guard lives until the result has been built.
  SaleGuard guard(sales.locks, input.id);
  if (input.request) {
    if (accept(sales, sender, *input.request) == Acceptance::existing) check_resume(sales, sender, input.id);
  } else {
    check_resume(sales, sender, input.id);
  }
  // Runs after the acceptance has committed: if a step throws, the sale stays recorded and a later
  // call with its id can resume it.
  run_remaining_steps(sales, input.id);
  return result_of(sales, input.id);
}

nlohmann::json activation_json(const ActivationResult& result) {
  nlohmann::json reply{{"sale", result.sale}, {"team_email", result.team_email}};
  // Without a password to show, the key is left out of the reply, not sent as null.
  if (result.password) reply["password"] = *result.password;
  return reply;
}

}  // namespace calvora::sales
