// The update's headers and installer: version rule, base64 signature, public key hex, the
// Windows executable check. No crash; a decoded signature encodes back to the same text.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "shell/update/installer_format.h"
#include "shell/update/update_signature.h"
#include "shell/update/update_version.h"

using namespace calvora::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto version = parse_update_version(text)) {
    if (is_newer(*version, *version)) std::abort();
  }
  if (const auto signature = decode_update_signature(text); signature.ok()) {
    if (decode_update_signature(encode_update_signature(signature.value())).value() != signature.value()) std::abort();
  }
  decode_update_key(text);
  check_windows_executable(std::span(data, size));
  return 0;
}
