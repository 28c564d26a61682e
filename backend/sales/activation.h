// POST /activate: accepts an activation request (recording the sale under
// the request's id at once) or resumes one by id, then runs what remains.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/functions/function_request.h"
#include "backend/sales/sales_service.h"

namespace calvora::sales {

struct ActivationResult {
  nlohmann::json sale;
  std::optional<std::string> password;  // a customer account created by this sale, while it may be shown
  std::string team_email;               // "sent" once the outbox delivered it, else "pending"
};

ActivationResult activate(SalesService& sales, const functions::FunctionRequest& request);

nlohmann::json activation_json(const ActivationResult& result);

}  // namespace calvora::sales
