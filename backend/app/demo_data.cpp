/*
 * Fills an empty installation with three accounts and a set of past sales. Passwords, hashes and
 * all sale data are prepared in memory first; then a single transaction creates the users, the
 * members, the receipts and the sales. demo_sale builds each sale from two parallel tables, and
 * write_sale replays it through the regular sales functions with dates in the past. The reseller's
 * id exists only once its user is created, so the fields that depend on it are filled in between
 * these two steps.
 */
#include "backend/app/demo_data.h"

#include <array>
#include <chrono>
#include <optional>

#include "backend/auth/account_store.h"
#include "backend/auth/password.h"
#include "backend/crypto/crypto.h"
#include "backend/db/timestamps.h"
#include "backend/product/product_accounts.h"
#include "backend/reseller/catalog.h"
#include "backend/reseller/members.h"
#include "backend/reseller/notifications.h"
#include "backend/reseller/reseller_context.h"
#include "backend/sales/invoice_issue.h"
#include "backend/sales/pricing.h"
#include "backend/sales/proofs.h"
#include "backend/sales/sale_record.h"
#include "backend/sales/sale_writes.h"

namespace calvora::app {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

constexpr std::size_t kPasswordBytes = 12;  // 16 characters of base64url
// With twelve sales the oldest lies eleven steps back, that is 77 days plus the hours added in
// recorded_at.
constexpr std::chrono::days kSaleSpacing{7};
constexpr std::chrono::days kLicenceLength{365};
// Counted from the activation, not from the moment the sale was recorded.
constexpr std::chrono::minutes kActivationDelay{2};
constexpr const char* kDemoDomain = "@demo.calvora.local";

constexpr db::Query kCountAccounts{"demo_count_accounts", "SELECT COUNT(*) AS n FROM auth_users"};

// Row i of kCustomers and row i of kShapes describe the same sale, so reordering one table pairs
// customers with different sales.
struct DemoCustomer {
  const char* first_name;
  const char* last_name;
};
// Raising kDemoSales needs a new row here and in kShapes. std::array fills missing rows with
// zeros, which would leave null names for demo_sale to build strings from.
constexpr std::array<DemoCustomer, kDemoSales> kCustomers{{{"Camille", "Durand"},
                                                          {"Lucas", "Martin"},
                                                          {"Léa", "Bernard"},
                                                          {"Hugo", "Petit"},
                                                          {"Chloé", "Robert"},
                                                          {"Nathan", "Richard"},
                                                          {"Inès", "Moreau"},
                                                          {"Louis", "Simon"},
                                                          {"Manon", "Laurent"},
                                                          {"Jules", "Lefebvre"},
                                                          {"Zoé", "Michel"},
                                                          {"Adam", "Garcia"}}};

// Sale i (0 = the latest): its state, plan (by position in the catalogue) and kind.
struct SaleShape {
  // True means that the sale stays unfinished: no activation time, no number and no invoice.
  bool processing;
  const char* payment_status;
  // May exceed the number of plans the operator has configured; demo_sale wraps it round.
  std::size_t plan;
  const char* kind;
};
// The two latest sales are still processing and the other ten are active. Together the rows cover
// each of the three payment states and three kinds used here.
constexpr std::array<SaleShape, kDemoSales> kShapes{{{true, sales::kPaymentProofReceived, 1, "new"},
                                                    {true, sales::kPaymentProofReceived, 0, "new"},
                                                    {false, sales::kPaymentProofReceived, 2, "new"},
                                                    {false, sales::kPaymentProofReceived, 1, "renewal"},
                                                    {false, sales::kPaymentDisputed, 0, "new"},
                                                    {false, sales::kPaymentReceived, 1, "new"},
                                                    {false, sales::kPaymentReceived, 2, "upgrade"},
                                                    {false, sales::kPaymentReceived, 0, "new"},
                                                    {false, sales::kPaymentDisputed, 1, "new"},
                                                    {false, sales::kPaymentReceived, 2, "new"},
                                                    {false, sales::kPaymentReceived, 0, "renewal"},
                                                    {false, sales::kPaymentReceived, 1, "new"}}};

// Twelve bytes encode to sixteen characters without a remainder, so no padding is involved.
std::string generated_password() { return crypto::base64url_encode(crypto::random_bytes(kPasswordBytes)); }

// Used twice: as the member's profile and as the company snapshot stored with each sale, so that
// both agree. The billing address differs from the one used to sign in.
nlohmann::json active_profile() {
  return {{"legal_name", "Atelier Moteur Démo SAS"}, {"trade_name", "Atelier Moteur"},
          {"address", "12 avenue des Essais"},       {"postal_code", "69007"},
          {"city", "Lyon"},                          {"country", "FR"},
          {"company_number", "12345678900017"},      {"tax_number", "FR32123456789"},
          {"legal_representative", "Claire Demo"},   {"email", std::string("billing.active") + kDemoDomain},
          {"phone", "+33 4 00 00 00 00"},            {"contact_name", "Claire Demo"}};
}

// Has an empty trade name and phone, so the demo also shows a profile whose fields are not all
// filled.
nlohmann::json pending_profile() {
  return {{"legal_name", "Performance Tuning Demo GmbH"}, {"trade_name", ""},
          {"address", "Teststraße 5"},                   {"postal_code", "10115"},
          {"city", "Berlin"},                            {"country", "DE"},
          {"company_number", "HRB 000000"},              {"tax_number", "DE123456789"},
          {"legal_representative", "Jonas Demo"},        {"email", std::string("billing.pending") + kDemoDomain},
          {"phone", ""},                                 {"contact_name", "Jonas Demo"}};
}

// A one-page PDF standing in for a bank's transfer receipt; the number makes each one distinct.
std::string demo_receipt(std::size_t number) {
  // Index 0 becomes receipt 1. The differing text gives each file its own SHA-256 digest, which
  // write_sale stores with the proof.
  const auto text = "(Demo transfer receipt " + std::to_string(number + 1) + ")";
  // Kept apart because the PDF has to state its exact byte count in /Length. The newline before
  // endstream is not part of that count.
  const auto stream = "BT /F1 14 Tf 72 720 Td " + text + " Tj ET";
  return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
         "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Resources<</Font<</F1 4 0 R>>>>/Contents 5 0 R>>"
         "endobj\n4 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n5 0 obj<</Length " +
         std::to_string(stream.size()) + ">>stream\n" + stream + "\nendstream endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
}

// Both resellers get the default discount, commission and credit limit. They differ in status,
// profile and tax mode, and the pending one has no tax mode yet.
reseller::Member demo_member(const std::string& user_id, const char* status, nlohmann::json profile,
                             std::optional<std::string> tax_mode, const std::string& now) {
  reseller::Member member;
  member.user_id = user_id;
  member.status = status;
  member.profile = std::move(profile);
  // Reads from member.profile because the parameter has just been moved from. The lookup fields
  // repeat the country and company number of the profile, so they have to follow the assignment
  // above.
  member.lookup_country = member.profile.value("country", "");
  member.lookup_number = member.profile.value("company_number", "");
  member.discount_bps = reseller::kDefaultDiscountBps;
  member.commission_bps = reseller::kDefaultCommissionBps;
  member.credit_limit_cents = reseller::kDefaultCreditLimitCents;
  member.tax_mode = std::move(tax_mode);
  member.created_at = member.updated_at = now;
  return member;
}

// The catalogue's plans in display order, with their public prices; whatever the operator configured.
std::vector<std::pair<std::string, std::int64_t>> priced_plans(const reseller::ResellerSettings& settings) {
  std::vector<std::pair<std::string, std::int64_t>> plans;
  for (const auto& [code, plan] : settings.catalog.items()) {
    // Entries without a whole-number price are skipped, so positions count priced plans and can
    // differ from positions in the full catalogue.
    if (plan.is_object() && plan.contains("price") && plan["price"].is_number_integer()) {
      plans.emplace_back(code, plan["price"].get<std::int64_t>());
    }
  }
  // Besides giving a clear message, this guarantees that demo_sale never takes a remainder by
  // zero.
  if (plans.empty()) throw std::runtime_error("the plan catalogue has no priced plan to sell");
  return plans;
}

// Carries one sale from demo_sale, which runs before the transaction, to write_sale inside it. The
// reseller_id in record and the proof_path are still missing when demo_sale returns;
// fill_demo_data adds them.
struct DemoSale {
  nlohmann::json record;  // as sale_json reads it
  std::string proof_id;
  std::string proof_path;
  // The PDF bytes themselves, not a path; their digest and size are derived when the proof is
  // written.
  std::string receipt;
  sales::Pricing pricing;
  // Empty for sales without a failed step, in which case no error is recorded.
  std::string last_error;
  Clock::time_point created;
  std::optional<Clock::time_point> activated;  // none: still processing
};

// Sale i was recorded about i weeks ago, so the sales spread over three months.
Clock::time_point recorded_at(Clock::time_point now, std::size_t index) {
  // The extra hours vary the time of day. Index 0 lies 1 hour back, index 3 lies 21 days and 10
  // hours back, and a higher index is always older.
  return now - kSaleSpacing * static_cast<int>(index) - std::chrono::hours(3 * index + 1);
}

// Builds the sale in memory and writes nothing. The receipt text and the customer follow from the
// index, while the ids are random on each run.
DemoSale demo_sale(const reseller::ResellerContext& context, std::size_t index, Clock::time_point now) {
  const auto& shape = kShapes[index];
  const auto created = recorded_at(now, index);
  const auto created_text = db::time_text(created);
  const auto& customer = kCustomers[index];
  std::string email(customer.last_name);
  for (auto& c : email) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  email = "customer." + email + "." + std::to_string(index + 1) + kDemoDomain;

  const auto plans = priced_plans(context.settings);
  // The remainder keeps the position valid for a short catalogue: position 2 stays 2 with three
  // plans but becomes 0 with two. Both names refer into the local plans vector, which must stay
  // unchanged while they are in use.
  const auto& [plan, price] = plans[shape.plan % plans.size()];
  std::string kind = shape.kind;
  auto public_price = price;
  // An upgrade is priced at the difference from the plan below it; without one it is a new licence.
  const auto below = shape.plan % plans.size();
  // With neighbouring plans at 10000 and 15000, an upgrade to the second is priced at 5000. At
  // position 0, or when the plan below is not cheaper, there is no positive difference, so the
  // sale keeps the full price and its kind changes to new.
  if (kind == "upgrade" && below > 0 && price > plans[below - 1].second) public_price -= plans[below - 1].second;
  else if (kind == "upgrade") kind = "new";
  DemoSale sale;
  // Uses the same default discount and commission as demo_member, so the prices match the terms
  // stored for the reseller.
  sale.pricing = sales::price_sale(public_price, {reseller::kDefaultDiscountBps, reseller::kDefaultCommissionBps,
                                                  sales::kTaxFranceVat, 0});
  sale.proof_id = crypto::random_uuid();
  sale.receipt = demo_receipt(index);
  sale.created = created;

  const auto id = crypto::random_uuid();
  // The id of the reseller is left out on purpose, as that user does not exist yet.
  nlohmann::json record{
      {"id", id},
      {"first_name", customer.first_name},
      {"last_name", customer.last_name},
      {"email", email},
      {"plan", plan},
      {"kind", kind},
      {"status", shape.processing ? sales::kSaleProcessing : sales::kSaleActive},
      {"payment_status", shape.payment_status},
      {"pricing", sales::pricing_json(sale.pricing)},
      {"accepted_at", created_text},
      {"company_snapshot", active_profile()},
      {"license_payload", nlohmann::json::object()},
      {"declaration", {{"text", reseller::default_declaration().value("en", "")}}},
      {"proof_id", sale.proof_id},
      {"created_at", created_text},
      {"transfer",
       {{"date", db::time_text(created - 24h).substr(0, 10)}, {"reference", "VIR-DEMO-" + std::to_string(1001 + index)}}},
  };
  if (shape.processing) {
    // Of the two processing sales only the latest carries an error; the other one simply looks
    // unfinished.
    if (index == 0) sale.last_error = "Unable to create the customer account. Retry this activation from Sales.";
  } else {
    // A sale recorded at 10:00 is activated at 10:02 and its licence ends 365 days after that.
    // Setting activated is also what tells write_sale to go through the later steps.
    const auto activated = created + kActivationDelay;
    record["license_payload"] = {{"expiresAt", db::time_text(activated + kLicenceLength)}};
    sale.activated = activated;
  }
  sale.record = std::move(record);
  return sale;
}

// Written move by move through the sales' own writes, as the activation and
// the payment review write them, only dated in the past: recorded, then for an
// active sale licensed (no customer account), numbered, invoiced, finished
// and its transfer reviewed.
void write_sale(db::Connection& c, reseller::ResellerContext& context, const DemoSale& sale) {
  auto& changes = context.changes;
  // A const reference, and operator[] on const JSON does not add a missing key. Each key read
  // below must therefore exist, including the reseller_id that fill_demo_data puts in.
  const auto& r = sale.record;
  const auto id = r["id"].get<std::string>();
  const auto reseller_id = r["reseller_id"].get<std::string>();
  const auto created = db::time_text(sale.created);
  // The proof is stored before the sale and without a link to it; attach_proof connects the two
  // once both rows are there.
  sales::insert_proof(c, {sale.proof_id, reseller_id, crypto::sha256_hex(sale.receipt), "application/pdf",
                          static_cast<std::int64_t>(sale.receipt.size()), sale.proof_path, created});
  sales::NewSale recorded;
  recorded.id = id;
  recorded.reseller_id = reseller_id;
  // Derived from the random sale id, since no real request exists to take a digest of. Each sale
  // thus gets its own value.
  recorded.request_digest = crypto::sha256_hex(id);
  recorded.first_name = r["first_name"];
  recorded.last_name = r["last_name"];
  recorded.email = r["email"];
  recorded.plan = r["plan"];
  recorded.kind = r["kind"];
  recorded.pricing = r["pricing"];
  // These amounts come from the same Pricing value that produced the JSON in record, so the
  // separate fields and the JSON cannot disagree.
  recorded.public_cents = sale.pricing.public_cents;
  recorded.public_excl_vat_cents = sale.pricing.public_excl_vat_cents;
  recorded.net_cents = sale.pricing.net_cents;
  recorded.total_cents = sale.pricing.total_cents;
  recorded.accepted_at = r["accepted_at"];
  recorded.company_snapshot = r["company_snapshot"];
  recorded.license_payload = r["license_payload"];
  recorded.licence_basis = nlohmann::json::object();
  recorded.transfer_date = r["transfer"]["date"];
  recorded.transfer_reference = r["transfer"]["reference"].get<std::string>();
  recorded.declaration = r["declaration"];
  recorded.terms_version = reseller::default_declaration().value("version", "");
  recorded.language = "en";
  recorded.proof_id = sale.proof_id;
  sales::insert_sale(c, changes, recorded, created);
  sales::attach_proof(c, sale.proof_id, id);
  // Processing sales end here, with their error noted if there is one. They never reach numbering
  // or invoicing.
  if (!sale.activated) {
    if (!sale.last_error.empty()) sales::record_step_error(c, changes, id, sale.last_error, created);
    return;
  }
  const auto activated = db::time_text(*sale.activated);
  sales::set_sale_licensed(c, changes, id, std::nullopt, std::nullopt, activated);
  // Given the activation time rather than the present, so the number belongs to the period of the
  // past sale. It must precede the invoice, which is built from the record read back next.
  sales::number_sale(c, changes, id, *sale.activated);
  // Reads the sale back over the same connection, so it sees the rows written earlier in this
  // still open transaction.
  const auto invoice = sales::store_sale_invoice(c, context, *sales::invoice_record(c, id));
  sales::set_sale_invoiced(c, changes, id, invoice, activated);
  sales::finish_sale(c, changes, id, std::nullopt, activated);
  const auto payment = r["payment_status"].get<std::string>();
  // The review comes last, after the sale is finished. It applies the state from kShapes and is
  // dated at the activation like the steps before it.
  if (const auto facts = sales::payment_facts(c, id)) {
    sales::change_payment_status(c, changes, id, *facts, payment, activated);
  }
}

}  // namespace

std::vector<DemoAccount> fill_demo_data(ServiceContainer& services) {
  // One existing account of any kind is enough to refuse. A COUNT query returns a row even for an
  // empty table, so the result can be read directly. The check runs before anything is generated
  // or written.
  if (services.database().query_one(kCountAccounts)->integer("n") > 0) {
    throw DemoRefused("the data folder already holds accounts; demo data goes only into an empty data folder");
  }
  // Read once and passed on, so that all dates are relative to the same instant.
  const auto now = Clock::now();
  const auto now_text = db::time_text(now);
  // The order matters: indexes 0, 1 and 2 are used below to match each account with its hash and
  // its role.
  std::vector<DemoAccount> accounts{{"administrator", std::string("admin") + kDemoDomain, generated_password()},
                                    {"active reseller", std::string("active.reseller") + kDemoDomain,
                                     generated_password()},
                                    {"pending reseller", std::string("pending.reseller") + kDemoDomain,
                                     generated_password()}};
  // Hashing happens before the transaction opens, so the database is not held while it runs. Entry
  // i belongs to accounts[i].
  std::vector<std::string> hashes;
  for (const auto& account : accounts) hashes.push_back(auth::hash_password(account.password));

  auto& context = services.reseller();

  // Oldest first, so that invoice numbers follow time within each year.
  std::vector<DemoSale> sales_made;
  // Runs from kDemoSales - 1 down to 0. The comparison comes before the decrement, which avoids
  // the endless loop that an unsigned i >= 0 would make.
  for (std::size_t i = kDemoSales; i-- > 0;) sales_made.push_back(demo_sale(context, i, now));

  auth::AccountStore store(services.database());
  // Users, members, receipts and sales share this one transaction, and the writes go through its
  // connection c.
  services.database().transaction([&](db::Connection& c) {
    const auto metadata = nlohmann::json::object();
    // The second flag is what sets the administrator apart: it is true here and false for both
    // resellers.
    store.create_user(c, accounts[0].email, hashes[0], metadata, true, true, std::nullopt);
    // The id is kept because the member row, the receipt paths and the sales all refer to it.
    const auto active_id = store.create_user(c, accounts[1].email, hashes[1], metadata, true, false, std::nullopt).id;
    const auto pending_id = store.create_user(c, accounts[2].email, hashes[2], metadata, true, false, std::nullopt).id;
    reseller::insert_member(c, demo_member(active_id, reseller::kStatusActive, active_profile(), "france_vat", now_text));
    reseller::insert_member(c, demo_member(pending_id, reseller::kStatusPending, pending_profile(), std::nullopt, now_text));
    product::open_demo(c, active_id, now);
    // Taken from the same profile and address as the pending member, so the notice names an
    // account that exists.
    reseller::record_notification(c, services.changes(), reseller::kKindRegistration,
                                  {{"company", pending_profile()["legal_name"]}, {"email", accounts[2].email}});
    // The invoices are stored inside the transaction: an active sale never commits without its PDF.
    for (auto& sale : sales_made) {
      // Both values need the new user's id, so they could not be set in demo_sale. They have to be
      // in place before the receipt is stored and write_sale reads them.
      sale.record["reseller_id"] = active_id;
      sale.proof_path = "proofs/" + active_id + "/" + sale.proof_id + ".pdf";
      services.buckets().put(c, storage::kRecordsBucket, sale.proof_path, sale.receipt);
      write_sale(c, context, sale);
    }
  });
  // Returns the passwords in plain text, since the caller has to show them; the database received
  // only the hashes.
  return accounts;
}

}  // namespace calvora::app
