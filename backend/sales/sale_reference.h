// The ids this service issues for sales and transfer receipts.
#pragma once

#include <string_view>

namespace calvora::sales {

// A sale id or proof id as this service issues them: a lower-case UUID.
bool valid_reference(std::string_view id);

}  // namespace calvora::sales
