// Whether an account figures in sales, as their reseller or their customer:
// such an account keeps its row (auth refuses to delete it).
#pragma once

#include <string>

#include "backend/db/database.h"

namespace calvora::sales {

bool account_holds_sales(db::Connection& c, const std::string& user_id);

}  // namespace calvora::sales
