// What the simulator knows and keeps: the configured accounts, applications
// and templates, the sub-accounts, and every request, message and call it
// answered or accepted. Handlers run on several server threads at once, so
// everything that changes sits behind a mutex.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "SimConfig.h"
#include "StateKeeper.h"
#include "SubAccountStore.h"

namespace quilvo_sim {

class SimState {
public:
    explicit SimState(const Options &options);

    // Reads the state file, if there is one; empty on success, else why not.
    std::string load();
    // Writes what the state file has not yet received.
    void flush();

    // Accounts never change after construction, so the pointer stays valid.
    const Account *findAccount(const std::string &sid) const;
    bool knowsAppId(const std::string &appId) const;
    bool knowsTemplate(const std::string &appId, const std::string &templateId) const;

    SubAccountStore &subAccounts() { return m_subAccounts; }
    const SubAccountStore &subAccounts() const { return m_subAccounts; }

    void record(RecordedRequest request);
    void record(RecordedMessage message);
    void record(RecordedCall call);
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedMessage> messages() const;
    std::vector<RecordedCall> calls() const;

private:
    const std::vector<Account> m_accounts;
    const std::vector<std::string> m_appIds;
    const std::map<std::string, std::vector<std::string>> m_templateIds;
    StateKeeper m_keeper;
    SubAccountStore m_subAccounts;
    mutable std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
    std::vector<RecordedMessage> m_messages;
    std::vector<RecordedCall> m_calls;
    const std::function<void(const RecordedCall &)> m_onCall;
};

}  // namespace quilvo_sim
