/*
 * Checks only the shape of an id: 36 characters, dashes at offsets 8, 13, 18 and 23, and
 * lower-case hex digits elsewhere.
 */
#include "backend/sales/sale_reference.h"

#include <cctype>
#include <cstddef>

namespace calvora::sales {

namespace {

constexpr std::size_t kUuidLength = 36;

}  // namespace

bool valid_reference(std::string_view id) {
  if (id.size() != kUuidLength) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // std::isdigit is undefined for negative values, which a plain char can hold.
    const auto c = static_cast<unsigned char>(id[i]);
    if (dash ? c != '-' : !(std::isdigit(c) || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace calvora::sales
