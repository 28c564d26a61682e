/*
 * Turns a posted JSON body into a RowChange and publishes it through a database transaction, so it
 * takes the same path as a change made by a real writer.
 */
#include "backend/realtime/test_hooks.h"

namespace calvora::realtime {

void register_test_hooks(functions::FunctionService& service, db::Database& database, ChangeBus& bus) {
  // The handler keeps references to database and bus, so both must outlive the service that holds
  // the route.
  service.route("POST", kPublishRoute,
                [&database, &bus](const functions::FunctionRequest& request, const http::RouteMatch&) {
                  if (!request.service_caller) return functions::function_error(403, "Service key required.");
                  const auto& body = request.json;
                  // Gives the fallback for a missing key, a value that is not a string or a body
                  // that is not an object. A numeric "table" thus becomes "" and is refused with
                  // 400 below.
                  const auto text = [&body](const char* key, const char* fallback) {
                    const auto found = body.is_object() ? body.find(key) : body.end();
                    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string(fallback);
                  };
                  RowChange change{text("schema", "public"), text("table", ""), text("type", ""),
                                   body.is_object() ? body.value("record", nlohmann::json()) : nlohmann::json(),
                                   body.is_object() ? body.value("old_record", nlohmann::json()) : nlohmann::json(),
                                   {}};
                  if (change.table.empty() || change.type.empty()) {
                    return functions::function_error(400, "table and type are required.");
                  }
                  // Through a transaction, like a writer: delivered only after the commit
                  // (a copy each time, as a conflict may run the transaction again).
                  database.transaction([&](db::Connection& c) { publish_after_commit(c, bus, change); });
                  return functions::function_json(202, {{"published", true}});
                });
}

}  // namespace calvora::realtime
