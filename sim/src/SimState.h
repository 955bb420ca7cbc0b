// What the simulator knows and keeps: the configured accounts and
// applications, and every request it answered. Handlers run on several
// server threads at once, so everything that changes sits behind the mutex.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "SimConfig.h"

namespace quilvo_sim {

class SimState {
public:
    SimState(std::vector<Account> accounts, std::vector<std::string> appIds);

    // Accounts never change after construction, so the pointer stays valid.
    const Account *findAccount(const std::string &sid) const;
    bool knowsAppId(const std::string &appId) const;

    void record(RecordedRequest request);
    std::vector<RecordedRequest> requests() const;

private:
    const std::vector<Account> m_accounts;
    const std::vector<std::string> m_appIds;
    mutable std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
};

}  // namespace quilvo_sim
