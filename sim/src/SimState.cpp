#include "SimState.h"

#include <algorithm>

namespace quilvo_sim {

SimState::SimState(std::vector<Account> accounts, std::vector<std::string> appIds)
    : m_accounts(std::move(accounts)), m_appIds(std::move(appIds)) {}

const Account *SimState::findAccount(const std::string &sid) const {
    for (const auto &account : m_accounts) {
        if (account.sid == sid) return &account;
    }
    return nullptr;
}

bool SimState::knowsAppId(const std::string &appId) const {
    return std::find(m_appIds.begin(), m_appIds.end(), appId) != m_appIds.end();
}

void SimState::record(RecordedRequest request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(std::move(request));
}

std::vector<RecordedRequest> SimState::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

}  // namespace quilvo_sim
