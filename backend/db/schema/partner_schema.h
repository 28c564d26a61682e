#pragma once

#include <string_view>

namespace calvora::db::schema {

inline constexpr std::string_view kPartnerSchema = R"sql(
SELECT 1;
)sql";

}  // namespace calvora::db::schema
