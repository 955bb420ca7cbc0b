// What the simulator accepted, as the console's JSON shows it, secrets
// masked.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "SimConfig.h"
#include "callbacks/CallbackSender.h"

namespace quilvo_sim {

nlohmann::json messageJson(const RecordedMessage &message);
nlohmann::json callJson(const RecordedCall &call);
nlohmann::json subAccountJson(const SubAccount &subAccount);
nlohmann::json attemptJson(const CallbackAttempt &attempt);

// A bill records request the platform answered with a download address.
bool isHandedOutBill(const RecordedRequest &request);
// The address handed out, with what was asked; for isHandedOutBill requests.
nlohmann::json billJson(const RecordedRequest &request);

// The sub-account a request created, as subAccountJson shows it (from its
// body and reply, so no token); nullopt for any other request.
std::optional<nlohmann::json> createdSubAccountJson(const RecordedRequest &request);

}  // namespace quilvo_sim
