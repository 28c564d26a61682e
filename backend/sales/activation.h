// The activation: accepts an activation request (recording the sale under
// the request's id at once) or resumes one by id, then runs what remains.
// POST /activate parses the body (activation_request.h) and calls it.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/reseller/access.h"
#include "backend/sales/activation_request.h"
#include "backend/sales/sales_service.h"

namespace calvora::sales {

struct ActivationResult {
  nlohmann::json sale;
  std::optional<std::string> password;  // a customer account created by this sale, while it may be shown
  std::string team_email;               // "sent" once the outbox delivered it, else "pending"
};

// Each step in its own transaction; the caller is checked again in each.
ActivationResult activate(SalesService& sales, const reseller::RequestCaller& sender, const ParsedActivation& input);

nlohmann::json activation_json(const ActivationResult& result);

}  // namespace calvora::sales
