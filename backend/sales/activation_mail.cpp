#include "backend/sales/activation_mail.h"

#include <cstdio>

namespace calvora::sales {

namespace {

std::string euros(std::int64_t cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld EUR", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return text;
}

std::string field(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

mail::MailMessage activation_team_mail(const std::string& team_email, const nlohmann::json& sale,
                                       const std::string& sales_url) {
  const auto company = field(sale.value("company_snapshot", nlohmann::json::object()), "legal_name");
  const auto pricing = sale.value("pricing", nlohmann::json::object());
  const auto invoice = field(sale, "invoice_no");
  mail::MailMessage message;
  message.to = team_email;
  message.subject = "Licence activated: " + company + " · " + invoice;
  message.text = "A reseller activated a customer licence.\n\n"
                 "Reseller: " + company + "\n"
                 "Customer: " + field(sale, "first_name") + " " + field(sale, "last_name") + " <" + field(sale, "email") + ">\n"
                 "Licence: " + field(sale, "plan") + " (" + field(sale, "kind") + ")\n"
                 "Invoice: " + invoice + "\n"
                 "Amount due to Calvora: " + euros(pricing.value("total_cents", std::int64_t{0})) + "\n"
                 "Transfer date: " + field(sale.value("transfer", nlohmann::json::object()), "date") + "\n\n"
                 "Reconcile the transfer: " + sales_url + "\n";
  return message;
}

}  // namespace calvora::sales
