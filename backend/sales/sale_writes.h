// Writes to cv_reseller_sales, each published as a live row change once its
// transaction commits: one function per move in a sale's life, with the
// running totals each move changes. The activation steps, the payment review
// and the demonstration data all write through these, so that every rule
// (the invoice date, the totals) stands once.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/db/database.h"
#include "backend/realtime/change_bus.h"
#include "backend/realtime/row_access.h"

namespace calvora::sales {

struct NewSale {
  std::string id;
  std::string reseller_id;
  std::string request_digest;
  std::string first_name;
  std::string last_name;
  std::string email;
  std::string plan;
  std::string kind;
  nlohmann::json pricing;  // pricing_json
  std::int64_t public_cents = 0;
  std::int64_t public_excl_vat_cents = 0;
  std::int64_t net_cents = 0;
  std::int64_t total_cents = 0;
  std::string accepted_at;
  nlohmann::json company_snapshot;
  nlohmann::json license_payload;  // {expiresAt, plan}: the licence this sale delivers
  nlohmann::json licence_basis;    // the licence it was quoted on: {plan, expires_at, reseller_id} or {}
  std::string transfer_date;
  std::optional<std::string> transfer_reference;
  nlohmann::json declaration;
  std::string terms_version;
  std::string language;
  std::string proof_id;
};

// "CV-2026-000042": the yearly sequence number, zero-padded.
std::string invoice_number(int year, std::int64_t number);

// Who sees these changes live: a sale's UPDATEs reach its reseller; nothing else is sent.
void add_sale_row_rules(realtime::RowPolicy& policy);

// Recorded and open (step "recorded", status "processing"). now: created_at.
void insert_sale(db::Connection& c, realtime::ChangeBus& changes, const NewSale& sale, const std::string& now);

// recorded → licensed: the customer's account (none for demonstration sales)
// and, for an account created by this sale, until when its password is shown.
void set_sale_licensed(db::Connection& c, realtime::ChangeBus& changes, const std::string& id,
                       const std::optional<std::string>& customer_user_id,
                       const std::optional<std::string>& credential_until, const std::string& now);

// licensed → numbered: draws the next number of now's year; the invoice is
// dated the day its number is drawn. Returns the invoice number.
std::string number_sale(db::Connection& c, realtime::ChangeBus& changes, const std::string& id,
                        std::chrono::system_clock::time_point now);

// numbered → invoiced: the stored PDF.
void set_sale_invoiced(db::Connection& c, realtime::ChangeBus& changes, const std::string& id,
                       const std::string& invoice_object, const std::string& now);

// invoiced → done: the sale is active and counted so, and the review desk is
// told. team_mail_id: the team's e-mail about it, when one was queued.
void finish_sale(db::Connection& c, realtime::ChangeBus& changes, const std::string& id,
                 const std::optional<std::string>& team_mail_id, const std::string& now);

struct PaymentFacts {
  std::string reseller_id;
  std::string status;          // of the sale
  std::string payment_status;
  std::int64_t total_cents = 0;
};
std::optional<PaymentFacts> payment_facts(db::Connection& c, const std::string& id);

// The payment review of an active sale; only a move into or out of
// "received" changes what is open.
void change_payment_status(db::Connection& c, realtime::ChangeBus& changes, const std::string& id,
                           const PaymentFacts& facts, const std::string& payment_status, const std::string& now);

// Publishes the sale's current row as an UPDATE after the commit.
void publish_sale_update(db::Connection& c, realtime::ChangeBus& changes, const std::string& id);

// Records why the last step failed (the sale stays "processing").
void record_step_error(db::Connection& c, realtime::ChangeBus& changes, const std::string& id, const std::string& message,
                       const std::string& now);

}  // namespace calvora::sales
