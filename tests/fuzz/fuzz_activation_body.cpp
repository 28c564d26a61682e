// The body of POST /activate, the route that records money: whatever arrives is either read as
// an activation or refused with one of the page's messages, never anything else; a request read
// has every field the sale needs, and reading it again gives the same sale.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backend/http/api_error.h"
#include "backend/http/json_reader.h"
#include "backend/sales/activation_request.h"

namespace {

using namespace std::chrono;

// A fixed day, so that the date rule gives the same verdict on every run.
const auto kNow = sys_days{year{2026} / 12 / 16} + hours{12};
const nlohmann::json kDeclarationVersion = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto body = calvora::http::read_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (body.is_discarded()) return 0;
  try {
    const auto parsed = calvora::sales::parse_activation(body, kDeclarationVersion, kNow);
    if (parsed.id.empty()) std::abort();
    if (!parsed.request) return 0;
    const auto& request = *parsed.request;
    if (request.first_name.empty() || request.last_name.empty() || request.email.empty() || request.plan.empty() ||
        request.proof_id.empty() || request.transfer_cents < 0 || request.language.empty()) {
      std::abort();
    }
    // The stored form of the request reads back as the same sale.
    const auto again = calvora::sales::parse_activation(calvora::http::read_json(body.dump()), kDeclarationVersion, kNow);
    if (!again.request || calvora::sales::request_digest(*again.request) != calvora::sales::request_digest(request)) {
      std::abort();
    }
  } catch (const calvora::http::ApiError& refused) {
    if (refused.client_message().empty() || refused.status() != 400) std::abort();
  }
  return 0;
}
