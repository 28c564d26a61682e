// The body of POST /activate, checked field by field: a full activation
// request, or {id} alone to resume. Pure; the stored state is checked later.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace calvora::sales {

struct ActivationRequest {
  std::string id;
  std::string first_name;
  std::string last_name;
  std::string email;  // normalised
  std::string kind;
  std::string plan;
  std::string proof_id;
  std::string transfer_date;  // YYYY-MM-DD
  std::optional<std::string> transfer_reference;
  std::int64_t transfer_cents = 0;
  nlohmann::json terms_version;
  std::string language = "en";
};

struct ParsedActivation {
  std::string id;
  std::optional<ActivationRequest> request;  // none: a resume
};

// Throws http::ApiError with the page's message for the first field that fails.
// declaration_version: the current declaration's `version`.
ParsedActivation parse_activation(const nlohmann::json& body, const nlohmann::json& declaration_version,
                                  std::chrono::system_clock::time_point now);

// Equal for two bodies that ask for the same sale, whatever their layout.
std::string request_digest(const ActivationRequest& request);

// YYYY-MM-DD, a real calendar date no later than today anywhere on Earth.
bool valid_transfer_date(const std::string& text, std::chrono::system_clock::time_point now);

}  // namespace calvora::sales
