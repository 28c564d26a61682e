/*
 * Gathers the migrations of five modules into one registry, built on the first call and shared by
 * reference afterwards. A module whose migrations aren't added here has no tables in this schema.
 */
#include "backend/app/service_schema.h"

#include "backend/auth/auth_schema.h"
#include "backend/mail/mail_schema.h"
#include "backend/product/product_schema.h"
#include "backend/reseller/reseller_schema.h"
#include "backend/sales/sales_schema.h"

namespace calvora::app {

const db::SchemaRegistry& service_schema() {
  static const db::SchemaRegistry schema = [] {
    db::SchemaRegistry registry;
    registry.add(auth::kAuthMigrations);
    registry.add(mail::kMailMigrations);
    registry.add(reseller::kResellerMigrations);
    registry.add(product::kProductMigrations);
    registry.add(sales::kSalesMigrations);
    return registry;
  }();
  return schema;
}

}  // namespace calvora::app
