#include "backend/sales/sales_list.h"

#include <charconv>

#include "backend/db/timestamps.h"
#include "backend/http/api_error.h"
#include "backend/http/json_text.h"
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

// Newest first (created_at, then id, descending): page N is the 50 ranks just
// below the scope's highest minus N × 50, read through the rank indexes, so a
// deep page costs what the first does and matches the same page read by offset.
const std::string kResellerPageSql = "SELECT " + std::string(kSaleColumns) +
                                     " FROM cv_reseller_sales WHERE reseller_id = ?1 AND reseller_rank <="
                                     " (SELECT MAX(reseller_rank) FROM cv_reseller_sales WHERE reseller_id = ?1) - ?3"
                                     " ORDER BY reseller_rank DESC LIMIT ?2";
const std::string kEveryPageSql = "SELECT " + std::string(kSaleColumns) +
                                  " FROM cv_reseller_sales WHERE overall_rank <="
                                  " (SELECT MAX(overall_rank) FROM cv_reseller_sales) - ?2"
                                  " ORDER BY overall_rank DESC LIMIT ?1";
const db::Query kResellerPage{"sales_reseller_page", kResellerPageSql};
const db::Query kEveryPage{"sales_every_page", kEveryPageSql};
constexpr db::Query kScopeRevision{"sales_scope_revision",
                                   "SELECT revision FROM cv_reseller_sales_revisions WHERE scope = ?1"};
constexpr std::size_t kRecordOverhead = 512;  // member names, quotes and escapes of one sale record


std::string page_json(const std::vector<db::Row>& rows, const SalesTotals& totals) {
  std::string body;
  std::size_t size = 256;
  for (const auto& row : rows) size += row.text_size() + kRecordOverhead;
  body.reserve(size);
  body.append("{\"count\":");
  http::append_json_integer(body, totals.recorded);
  body.append(",\"sales\":[");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) body.push_back(',');
    append_sale_record(body, rows[i]);
  }
  body.append("],\"summary\":");
  body.append(summary_json(totals).dump());
  body.push_back('}');
  return body;
}

std::string scope_of(const auth::VerifiedUser& user) { return user.is_admin ? std::string(kEveryoneScope) : user.id; }

std::int64_t read_revision(db::Connection& c, const std::string& scope) {
  const auto stamp = c.query_one(kScopeRevision, {scope});
  return stamp ? stamp->integer("revision") : 0;
}

// A page is written as text outside the transaction, so the database is held
// only for the reads, and kept until a change of the scope's sales retires it.
http::Response list_sales(SalesService& sales, const FunctionRequest& request) {
  const auto page = sales_page(request.query);
  std::optional<auth::VerifiedUser> reader;
  std::string scope;
  std::int64_t revision = 0;
  // Who asks, and the revision of what they may read: a page kept at that revision is the answer.
  // The revision travels with the caller's read (the token says whose scope it would be).
  sales.context->database.independent_reads([&](db::Connection& c) {
    if (request.user && page) c.prefetch(kScopeRevision, {scope_of(*request.user)});
    reader = sales_reader(c, request, reseller::MemberDetail::without_company).user;
    if (!page) throw ApiError(ErrorKind::bad_request, kInvalidSalesPage);
    scope = scope_of(*reader);
    revision = read_revision(c, scope);
  });
  if (auto kept = sales.pages.find(scope, *page, revision)) return http::Response::text(200, "application/json", *kept);
  // Otherwise the page, its totals and the revision it is kept at, in one view, sent together.
  const auto offset = *page * kSalesPageSize;
  const auto& page_query = reader->is_admin ? kEveryPage : kResellerPage;
  const auto page_params = reader->is_admin ? db::Params{kSalesPageSize, offset}
                                            : db::Params{reader->id, kSalesPageSize, offset};
  std::vector<db::Row> rows;
  SalesTotals totals;
  sales.context->database.read_transaction([&](db::Connection& c) {
    c.prefetch(page_query, page_params);
    prefetch_totals(c, scope);
    revision = read_revision(c, scope);
    rows = c.query(page_query, page_params);
    totals = read_totals(c, scope);
  });
  auto body = std::make_shared<const std::string>(page_json(rows, totals));
  sales.pages.store(scope, *page, revision, body);
  return http::Response::text(200, "application/json", *body);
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
    const auto facts = payment_facts(c, sale_id);
    if (!facts) throw ApiError(ErrorKind::not_found, kSaleNotFound);
    if (facts->status != kSaleActive) throw ApiError(ErrorKind::conflict, kActivationIncomplete);
    change_payment_status(c, sales.context->changes, sale_id, *facts, status.get<std::string>(), db::now_text());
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
  service.route(
      "GET", "/sales", [sales](const FunctionRequest& r, const http::RouteMatch&) { return list_sales(*sales, r); },
      http::Placement::handler_pool, auth::SessionCheck::route);
  service.route("PUT", "/payment", [sales](const FunctionRequest& r, const http::RouteMatch&) {
    return record_payment(*sales, r);
  });
}

}  // namespace calvora::sales
