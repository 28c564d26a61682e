#include "shell/platform/secure_compare.h"

#include <cstddef>

namespace calvora::platform {

bool same_secret(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  // Every byte is read whatever the earlier ones were; volatile keeps the
  // compiler from ending the loop at the first difference.
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference = difference | static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

}  // namespace calvora::platform
