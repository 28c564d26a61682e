// The registries' answers as they arrive: any status, any body. The readers either refuse or
// build an answer; none crashes. The first byte picks the status, the rest is the body.
#include <cstdint>
#include <string_view>

#include "backend/http/json_reader.h"
#include "backend/registry/company_number.h"
#include "backend/registry/france_registry.h"
#include "backend/registry/gleif_registry.h"
#include "backend/registry/poland_registry.h"
#include "backend/registry/vies_registry.h"

using namespace calvora::registry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr long kStatuses[] = {200, 200, 200, 400, 404, 429, 500, 503};
  const long status = kStatuses[data[0] % 8];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto body = calvora::http::read_json(text);
  static const auto france = classify_number("552081317");
  static const auto poland = classify_number("PL5260250274");
  static const auto germany = classify_number("DE129273398");
  // Each reader either answers or refuses (LookupRefusal, which the route turns into its
  // message); only a crash or a sanitizer report is a fault.
  const auto attempt = [](auto read) {
    try {
      read();
    } catch (...) {
    }
  };
  attempt([&] { read_france_answer(france, static_cast<int>(status), body); });
  attempt([&] { read_gleif_record(status, body); });
  attempt([&] { read_gleif_search(status, body); });
  attempt([&] { read_poland_answer(poland, status, body); });
  attempt([&] { read_vies_answer(germany, status, body); });
  attempt([&] { read_vies_verdict(status, body); });
  attempt([&] { classify_number(text); });  // the number as typed
  return 0;
}
