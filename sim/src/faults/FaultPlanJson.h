// A fault plan as JSON, the form of --faults FILE and of the console's
// /api/faults:
//   {"seed": 7, "rules": [{"operation": "AccountInfo", "kind": "code",
//                          "value": "160038", "share": 0.5}]}
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Fault.h"

namespace quilvo_sim {

nlohmann::json faultPlanJson(const FaultPlan &plan);

// nullopt, with why, when the document is not a plan or a rule cannot apply.
std::optional<FaultPlan> faultPlanFromJson(const nlohmann::json &doc, std::string &why);
std::optional<FaultPlan> faultPlanFromText(const std::string &text, std::string &why);

}  // namespace quilvo_sim
