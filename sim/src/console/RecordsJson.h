// What the simulator accepted, as the console's JSON shows it, secrets
// masked. Newest first, like the requests.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "SimConfig.h"

namespace quilvo_sim {

nlohmann::json messagesJson(const std::vector<RecordedMessage> &messages);
nlohmann::json callsJson(const std::vector<RecordedCall> &calls);
nlohmann::json subAccountsJson(const std::vector<SubAccount> &subAccounts);
// The download addresses answered to bill record requests.
nlohmann::json billRecordsJson(const std::vector<RecordedRequest> &requests);

}  // namespace quilvo_sim
