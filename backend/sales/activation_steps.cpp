/*
 * Takes a recorded sale through account, invoice number, PDF and completion. run_remaining_steps
 * calls every entry of kSteps in order, and each step function first reads the stored step and
 * returns at once when it is not its turn; the same call therefore starts, resumes or repeats an
 * activation. The step column is what the functions hand on to each other. A failure is noted on
 * the sale and reaches the caller as an ApiError.
 */
#include "backend/sales/activation_steps.h"

#include <cstdio>
#include <functional>

#include "backend/crypto/crypto.h"
#include "backend/auth/password.h"
#include "backend/db/timestamps.h"
#include "backend/http/api_error.h"
#include "backend/product/product_accounts.h"
#include "backend/reseller/notifications.h"
#include "backend/sales/activation_mail.h"
#include "backend/sales/invoice_issue.h"
#include "backend/sales/quote.h"
#include "backend/sales/sale_record.h"
#include "backend/sales/sale_writes.h"
#include "backend/sales/sales_messages.h"
#include "backend/sales/sales_totals.h"
#include "backend/http/json_reader.h"

namespace calvora::sales {

namespace {

using http::ApiError;
using http::ErrorKind;

constexpr std::size_t kGeneratedPasswordBytes = 15;  // 20 base64url characters
constexpr const char* kSalesPath = "/#sales";

constexpr db::Query kSaleExtras{"sales_sale_extras",
                                "SELECT step, licence_basis, language, invoice_date, public_cents, public_excl_vat_cents,"
                                " net_cents, total_cents FROM cv_reseller_sales WHERE id = ?1"};

// A sale that does not exist yields an empty string, which equals no step name, so the step
// functions leave it alone.
std::string step_of(db::Connection& c, const std::string& id) {
  const auto row = c.query_one(kSaleExtras, {id});
  return row ? row->text("step") : std::string();
}

std::string read_step(SalesService& sales, const std::string& id) {
  std::string step;
  sales.context->database.transaction([&](db::Connection& c) { step = step_of(c, id); });
  return step;
}

// licence_step compares this object with the stored licence_basis, so its keys and its two empty
// forms must match what was stored: {} for no licence, null for a licence without a reseller.
nlohmann::json basis_of(const std::optional<CurrentLicence>& licence) {
  if (!licence) return nlohmann::json::object();
  return {{"plan", licence->plan},
          {"expires_at", licence->expires_at},
          {"reseller_id", licence->reseller_id ? nlohmann::json(*licence->reseller_id) : nlohmann::json()}};
}

// Customer account and licence.
void licence_step(SalesService& sales, const std::string& id) {
  // Works in two transactions with the hashing between them. The first only finds out whether a
  // password is needed; the second repeats the step and account checks, as either answer may be
  // out of date by then.
  auto& context = *sales.context;
  std::optional<std::string> email;
  context.database.transaction([&](db::Connection& c) {
    const auto row = find_sale(c, id);
    if (row && row->text("step") == kStepRecorded && !customer_user_id(c, row->text("email"))) email = row->text("email");
  });
  // Hashed outside any transaction: Argon2id takes tens of milliseconds.
  std::optional<std::string> password;
  std::string password_hash;
  if (email) {
    password = crypto::base64url_encode(crypto::random_bytes(kGeneratedPasswordBytes));
    password_hash = auth::hash_password(*password);
  }
  // One clock reading serves the licence, the sale's timestamp and the credential deadline, so
  // they agree with each other.
  const auto now = std::chrono::system_clock::now();
  const auto until = now + kCredentialWindow;
  bool created = false;
  context.database.transaction([&](db::Connection& c) {
    const auto row = find_sale(c, id);
    if (!row || row->text("step") != kStepRecorded) return;
    sales.maybe_fault(Step::account);
    const auto extras = c.query_one(kSaleExtras, {id});
    const auto sale = sale_json(*row);
    auto customer = customer_user_id(c, sale["email"].get<std::string>());
    if (!customer) {
      // An empty hash here means the first pass found an account that is now gone. No password was
      // generated for a new one, so the step stops.
      if (password_hash.empty()) throw std::runtime_error("the customer account vanished while the activation ran");
      customer = context.accounts.create_user(c, sale["email"], password_hash, nlohmann::json::object(), true, false,
                                               std::nullopt).id;
      // Done in the transaction that creates the account, so the account is not committed without
      // this mark.
      context.accounts.mark_mailbox_unproven(c, *customer);
      created = true;
    }
    const auto basis = http::read_json(extras->text("licence_basis"));
    // The customer's licence must still be the one the sale was based on. A basis that cannot be
    // parsed is treated as changed as well.
    if (basis.is_discarded() || basis != basis_of(current_licence(c, customer))) throw ApiError(ErrorKind::conflict, kLicenceChanged);
    const auto expires_at = sale["license_payload"].value("expiresAt", std::string());
    product::store_licence(c, *customer, sale["plan"], expires_at, sale["reseller_id"], now);
    // Moves the sale on in the same transaction that stores the licence, so a retry does not store
    // it twice. A credential deadline is set only when this run created the account.
    set_sale_licensed(c, context.changes, id, customer,
                      created ? std::optional(db::time_text(until)) : std::nullopt, db::time_text(now));
  });
  // Kept only after the commit, so a failed transaction leaves no password behind for an account
  // that was not created.
  if (created) sales.credentials.keep(id, *password, until);
}

void number_step(SalesService& sales, const std::string& id) {
  auto& context = *sales.context;
  context.database.transaction([&](db::Connection& c) {
    // Checked in the transaction that assigns the number, so a sale that already has one does not
    // draw another.
    if (step_of(c, id) != kStepLicensed) return;
    sales.maybe_fault(Step::invoice_number);
    number_sale(c, context.changes, id, std::chrono::system_clock::now());
  });
}

void pdf_step(SalesService& sales, const std::string& id) {
  auto& context = *sales.context;
  std::optional<nlohmann::json> record;
  context.database.transaction([&](db::Connection& c) {
    if (step_of(c, id) == kStepNumbered) record = invoice_record(c, id);
  });
  // Empty when the sale is at another step, and also when invoice_record finds no row.
  if (!record) return;
  sales.maybe_fault(Step::invoice_pdf);
  // Written under a path derived from the invoice number: a retry overwrites, never duplicates.
  const auto object = store_sale_invoice(context, *record);
  // Rendering and storing happen between the two transactions. The sale becomes "invoiced" only
  // after the store call returned, so a failure before this leaves it "numbered" and the PDF is
  // made again.
  context.database.transaction([&](db::Connection& c) { set_sale_invoiced(c, context.changes, id, object, db::now_text()); });
}

void finish_step(SalesService& sales, const std::string& id) {
  auto& context = *sales.context;
  // The mail is queued on the same connection that finishes the sale, so both commit together and
  // a retry does not queue a second mail.
  context.database.transaction([&](db::Connection& c) {
    if (step_of(c, id) != kStepInvoiced) return;
    sales.maybe_fault(Step::finish);
    auto sale = sale_json(*find_sale(c, id));
    // Changes only the copy given to the mail; finish_sale below updates the stored sale.
    sale["status"] = kSaleActive;
    const auto mail_id = context.outbox.enqueue(
        c, activation_team_mail(context.settings.team_email, sale, context.site_url + kSalesPath));
    finish_sale(c, context.changes, id, mail_id, db::now_text());
  });
}

struct StepRun {
  Step step;
  void (*run)(SalesService&, const std::string&);
  const char* message;  // what the reseller reads when it fails
};

// The order must follow the stored steps. If number_step came before licence_step, it would return
// without doing anything for a "recorded" sale and the run would end incomplete.
constexpr StepRun kSteps[] = {
    {Step::account, licence_step, kAccountFailed},
    {Step::invoice_number, number_step, kActivationIncomplete},
    {Step::invoice_pdf, pdf_step, kPdfNotSaved},
    {Step::finish, finish_step, kActivationIncomplete},
};

// Swallows its own failure after logging it, so the caller can still throw the error that stopped
// the step.
void record_failure(SalesService& sales, const std::string& id, const std::string& message) {
  try {
    sales.context->database.transaction(
        [&](db::Connection& c) { record_step_error(c, sales.context->changes, id, message, db::now_text()); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "calvora-backend: sale %s: cannot record the failed step: %s\n", id.c_str(), e.what());
  }
}

}  // namespace

// For a sale at "numbered", licence_step and number_step return at once, pdf_step stores the
// invoice and finish_step completes it.
void run_remaining_steps(SalesService& sales, const std::string& id) {
  for (const auto& step : kSteps) {
    try {
      step.run(sales, id);
    } catch (const ApiError& e) {
      // An ApiError already has wording for the client, so it is recorded and passed on unchanged.
      // Other exceptions are logged in detail and replaced by the message from the step's table
      // entry.
      record_failure(sales, id, e.client_message());
      throw;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "calvora-backend: sale %s: step %s failed: %s\n", id.c_str(), step_name(step.step), e.what());
      record_failure(sales, id, step.message);
      throw ApiError(ErrorKind::unavailable, step.message, {}, e.what());
    }
  }
  // Steps skip without an error when the stored step is not theirs, so a loop without exceptions
  // does not prove completion; the stored step does.
  if (read_step(sales, id) != kStepDone) throw ApiError(ErrorKind::unavailable, kActivationIncomplete);
}

}  // namespace calvora::sales
