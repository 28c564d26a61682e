/*
 * Composes the plain-text message that tells the team a customer licence was activated. It reads
 * only the sale JSON and returns the message without queueing it, so the caller decides when it
 * goes out and in which transaction.
 */
#include "backend/sales/activation_mail.h"
#include "backend/http/json_reader.h"

#include <cstdio>

namespace calvora::sales {

namespace {

using http::text_field;

// Integer division and remainder keep the amount exact, with no floating point: 123456 becomes
// "1234.56 EUR", and the two-digit padding turns 5 into "0.05 EUR".
std::string euros(std::int64_t cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld EUR", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return text;
}

}  // namespace

mail::MailMessage activation_team_mail(const std::string& team_email, const nlohmann::json& sale,
                                       const std::string& sales_url) {
  const auto company = text_field(sale.value("company_snapshot", nlohmann::json::object()), "legal_name");
  // An absent pricing object is replaced by an empty one, and an absent total_cents then reads as
  // 0, so the mail shows 0.00 EUR instead of failing.
  const auto pricing = sale.value("pricing", nlohmann::json::object());
  const auto invoice = text_field(sale, "invoice_no");
  mail::MailMessage message;
  message.to = team_email;
  message.subject = "Licence activated: " + company + " · " + invoice;
  message.text = "A reseller activated a customer licence.\n\n"
                 "Reseller: " + company + "\n"
                 "Customer: " + text_field(sale, "first_name") + " " + text_field(sale, "last_name") + " <" + text_field(sale, "email") + ">\n"
                 "Licence: " + text_field(sale, "plan") + " (" + text_field(sale, "kind") + ")\n"
                 "Invoice: " + invoice + "\n"
                 "Amount due to Calvora: " + euros(pricing.value("total_cents", std::int64_t{0})) + "\n"
                 "Transfer date: " + text_field(sale.value("transfer", nlohmann::json::object()), "date") + "\n\n"
                 "Reconcile the transfer: " + sales_url + "\n";
  return message;
}

}  // namespace calvora::sales
