// The few rules that turn the shared statement texts into PostgreSQL's:
// "?N" parameters become "$N", and INTEGER columns of the shared schema
// scripts become BIGINT (SQLite's integers are 64-bit, PostgreSQL's INTEGER
// is not). Everything else that differs is written per statement (Query's and
// Migration's postgres text).
#pragma once

#include <string>
#include <string_view>

namespace calvora::db {

// "?1" becomes "$1"; quoted text and identifiers are left alone.
std::string postgres_parameters(std::string_view sql);

// The whole word INTEGER becomes BIGINT outside quotes.
std::string postgres_script(std::string_view sql);

}  // namespace calvora::db
