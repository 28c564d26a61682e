#include "backend/sales/sales_list.h"

#include <charconv>

#include "backend/db/timestamps.h"
#include "backend/http/api_error.h"
#include "backend/sales/proofs.h"
#include "backend/sales/sale_record.h"
#include "backend/sales/sale_writes.h"
#include "backend/sales/sales_access.h"
#include "backend/sales/sales_messages.h"
#include "backend/sales/sales_totals.h"

namespace calvora::sales {

namespace {

using functions::FunctionRequest;
using http::ApiError;
using http::ErrorKind;

// Newest first; the id breaks ties between sales of the same millisecond.
const std::string kResellerPageSql = "SELECT " + std::string(kSaleColumns) +
                                     " FROM cv_reseller_sales WHERE reseller_id = ?1"
                                     " ORDER BY created_at DESC, id DESC LIMIT ?2 OFFSET ?3";
const std::string kEveryPageSql =
    "SELECT " + std::string(kSaleColumns) + " FROM cv_reseller_sales ORDER BY created_at DESC, id DESC LIMIT ?1 OFFSET ?2";
const db::Query kResellerPage{"sales_reseller_page", kResellerPageSql};
const db::Query kEveryPage{"sales_every_page", kEveryPageSql};

constexpr db::Query kPaymentFacts{"sales_payment_facts",
                                  "SELECT reseller_id, status, payment_status, total_cents FROM cv_reseller_sales"
                                  " WHERE id = ?1"};
constexpr db::Query kSetPayment{"sales_set_payment",
                                "UPDATE cv_reseller_sales SET payment_status = ?2, updated_at = ?3 WHERE id = ?1"};

http::Response list_sales(SalesService& sales, const FunctionRequest& request) {
  const auto page = sales_page(request.query);
  nlohmann::json reply;
  sales.context->database.transaction([&](db::Connection& c) {
    const auto caller = sales_reader(c, request);
    if (!page) throw ApiError(ErrorKind::bad_request, kInvalidSalesPage);
    const auto offset = *page * kSalesPageSize;
    const auto rows = caller.user.is_admin ? c.query(kEveryPage, {kSalesPageSize, offset})
                                           : c.query(kResellerPage, {caller.user.id, kSalesPageSize, offset});
    auto list = nlohmann::json::array();
    for (const auto& row : rows) list.push_back(sale_json(row));
    const auto totals = read_totals(c, caller.user.is_admin ? std::string(kEveryoneScope) : caller.user.id);
    reply = {{"sales", std::move(list)}, {"count", totals.recorded}, {"summary", summary_json(totals)}};
  });
  return functions::function_json(200, reply);
}

http::Response record_payment(SalesService& sales, const FunctionRequest& request) {
  const auto& body = request.json;
  const auto id = body.is_object() ? body.value("id", nlohmann::json()) : nlohmann::json();
  const auto status = body.is_object() ? body.value("status", nlohmann::json()) : nlohmann::json();
  nlohmann::json reply;
  sales.context->database.transaction([&](db::Connection& c) {
    admin_caller(c, request);
    if (!id.is_string() || !valid_reference(id.get<std::string>()) || !status.is_string() ||
        (status != kPaymentReceived && status != kPaymentDisputed)) {
      throw ApiError(ErrorKind::bad_request, kInvalidPaymentReview);
    }
    const auto sale_id = id.get<std::string>();
    const auto facts = c.query_one(kPaymentFacts, {sale_id});
    if (!facts) throw ApiError(ErrorKind::not_found, kSaleNotFound);
    if (facts->text("status") != kSaleActive) throw ApiError(ErrorKind::conflict, kActivationIncomplete);
    const auto before = facts->text("payment_status");
    const auto after = status.get<std::string>();
    if (before != after) {
      c.execute(kSetPayment, {sale_id, after, db::now_text()});
      // Only the move into or out of "received" changes what is open.
      const int sign = after == kPaymentReceived ? -1 : before == kPaymentReceived ? 1 : 0;
      if (sign != 0) {
        SalesTotals delta;
        delta.unreconciled = sign;
        delta.open_cents = sign * facts->integer("total_cents");
        add_to_totals(c, facts->text("reseller_id"), delta);
      }
      publish_sale_update(c, sales.context->changes, sale_id);
    }
    reply = {{"sale", sale_json(*find_sale(c, sale_id))}};
  });
  return functions::function_json(200, reply);
}

}  // namespace

std::optional<std::int64_t> sales_page(const std::map<std::string, std::string>& query) {
  const auto found = query.find("page");
  if (found == query.end() || found->second.empty()) return 0;
  std::int64_t page = 0;
  const auto& text = found->second;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
  if (error != std::errc() || end != text.data() + text.size() || page < 0 || page > kMaxSalesPage) return std::nullopt;
  return page;
}

void add_sales_list_routes(functions::FunctionService& service, std::shared_ptr<SalesService> sales) {
  service.route("GET", "/sales", [sales](const FunctionRequest& r, const http::RouteMatch&) {
    return list_sales(*sales, r);
  });
  service.route("PUT", "/payment", [sales](const FunctionRequest& r, const http::RouteMatch&) {
    return record_payment(*sales, r);
  });
}

}  // namespace calvora::sales
