/*
 * Collects what the separate modules declare into the objects the server needs at start:
 * migrations, row rules and body limits. Each module supplies its own entries, so a new table or
 * upload route is declared in its module and added to the matching function here. The schema is
 * shared for the life of the process, while the policy and the limits are built anew on each call.
 */
#include "backend/app/service_declarations.h"

#include "backend/app/mounts.h"
#include "backend/auth/auth_schema.h"
#include "backend/mail/mail_schema.h"
#include "backend/product/product_schema.h"
#include "backend/realtime/realtime_schema.h"
#include "backend/registry/registry_schema.h"
#include "backend/reseller/notifications.h"
#include "backend/reseller/reseller_schema.h"
#include "backend/sales/sale_writes.h"
#include "backend/sales/sales_schema.h"
#include "backend/storage/storage_schema.h"
#include "backend/storage/storage_service.h"

namespace calvora::app {

const db::SchemaRegistry& service_schema() {
  // Initialised once, on the first call, even with several threads. If an add throws, the next
  // call tries again.
  static const db::SchemaRegistry schema = [] {
    db::SchemaRegistry registry;
    registry.add(auth::kAuthMigrations);
    registry.add(mail::kMailMigrations);
    registry.add(reseller::kResellerMigrations);
    registry.add(product::kProductMigrations);
    registry.add(sales::kSalesMigrations);
    registry.add(calvora::registry::kRegistryMigrations);
    registry.add(storage::kStorageMigrations);
    registry.add(realtime::kRealtimeMigrations);
    return registry;
  }();
  return schema;
}

realtime::RowPolicy service_row_policy() {
  realtime::RowPolicy policy;
  sales::add_sale_row_rules(policy);
  reseller::add_notification_row_rules(policy);
  return policy;
}

http::BodyLimits service_body_limits() {
  http::BodyLimits limits;
  // Uses the same prefix constant as the request router, so the limits apply to the paths it sends
  // to storage.
  storage::add_upload_routes(limits, kStoragePrefix);
  return limits;
}

}  // namespace calvora::app
