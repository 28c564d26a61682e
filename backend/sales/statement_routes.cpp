/*
 * Answers the statement request: parses the month, settles who is asking, reads that caller's
 * sales in one read transaction and sends them as a CSV attachment. The caller's role picks
 * between two queries that share the month's bounds and order.
 */
#include "backend/sales/statement_routes.h"

#include "backend/http/api_error.h"
#include "backend/sales/sale_record.h"
#include "backend/sales/sales_access.h"
#include "backend/sales/statement.h"

namespace calvora::sales {

namespace {

constexpr const char* kChooseStatementMonth = "Choose a valid statement month.";

// A sale belongs to the month of its invoice, or of its recording while it has none.
const std::string kMonthSalesSql =
    "SELECT " + std::string(kSaleColumns) +
    " FROM cv_reseller_sales"
    " WHERE COALESCE(activated_at, created_at) >= ?1 AND COALESCE(activated_at, created_at) < ?2"
    " ORDER BY COALESCE(activated_at, created_at), id";
// The month keeps ?1 and ?2 as in the query for all resellers; the reseller comes as ?3. The upper
// bound is exclusive, so a sale at the first instant of a month falls in that month alone. The id
// settles the order of equal times.
const std::string kResellerMonthSalesSql =
    "SELECT " + std::string(kSaleColumns) +
    " FROM cv_reseller_sales"
    " WHERE reseller_id = ?3 AND COALESCE(activated_at, created_at) >= ?1"
    " AND COALESCE(activated_at, created_at) < ?2"
    " ORDER BY COALESCE(activated_at, created_at), id";
// Objects at this level are initialised from top to bottom, so the SQL strings must stay above the
// queries built from them.
const db::Query kMonthSales{"sales_statement_all", kMonthSalesSql};
const db::Query kResellerMonthSales{"sales_statement_reseller", kResellerMonthSalesSql};

using functions::FunctionRequest;

http::Response statement(reseller::ResellerContext& context, const FunctionRequest& request) {
  const auto month_field = request.query.find("month");
  // A request without a month parses as empty text, which gives nullopt like a malformed one.
  const auto month =
      parse_statement_month(month_field == request.query.end() ? std::string_view() : month_field->second);
  std::vector<nlohmann::json> sales;
  context.database.read_transaction([&](db::Connection& c) {
    const auto caller = sales_reader(c, request);
    // Judged after sales_reader, so a caller it turns away gets that error rather than one about
    // the month.
    if (!month) throw http::ApiError(http::ErrorKind::bad_request, kChooseStatementMonth);
    const auto rows = caller.user.is_admin ? c.query(kMonthSales, {month->from, month->until})
                                           : c.query(kResellerMonthSales, {month->from, month->until, caller.user.id});
    for (const auto& row : rows) sales.push_back(sale_json(row));
  });
  auto reply = http::Response::text(200, "text/csv; charset=utf-8", statement_csv(sales));
  // Past the transaction the month is known to be set, and its label is four digits, a dash and
  // two digits, so it needs no escaping in the quoted file name.
  reply.headers.set("content-disposition", "attachment; filename=\"Calvora-statement-" + month->label + ".csv\"");
  return reply;
}

}  // namespace

void add_statement_routes(functions::FunctionService& service, std::shared_ptr<reseller::ResellerContext> context) {
  // The handler holds its own share of the context, which keeps it alive as long as the route.
  service.route("GET", "/statement", [context](const FunctionRequest& r, const http::RouteMatch&) {
    return statement(*context, r);
  });
}

}  // namespace calvora::sales
