/*
 * Builds a fresh row policy on each call, from the rules for sales and for notifications.
 */
#include "backend/app/service_row_policy.h"

#include "backend/reseller/notifications.h"
#include "backend/sales/sale_writes.h"

namespace calvora::app {

realtime::RowPolicy service_row_policy() {
  realtime::RowPolicy policy;
  sales::add_sale_row_rules(policy);
  reseller::add_notification_row_rules(policy);
  return policy;
}

}  // namespace calvora::app
