// What the simulator knows and keeps: the configured accounts, applications
// and templates, the sub-accounts, and the newest requests, messages and
// calls it answered or accepted. Handlers run on several server threads at once, so
// everything that changes sits behind a mutex.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "RecordLog.h"
#include "SimConfig.h"
#include "StateKeeper.h"
#include "SubAccountStore.h"

namespace quilvo_sim {

class SimState {
public:
    explicit SimState(const Options &options);
    // The keeper's timer reads the messages, so it stops before they go.
    ~SimState() { m_keeper.stopTimer(); }
    SimState(const SimState &) = delete;
    SimState &operator=(const SimState &) = delete;

    // Reads the state file, if there is one; empty on success, else why not.
    std::string load();
    // Writes what the state file has not yet received.
    void flush();
    // Forgets the requests, messages and calls (the state file's messages
    // too); sub-accounts stay.
    void clearRecords();

    // Accounts never change after construction, so the pointer stays valid.
    const Account *findAccount(const std::string &sid) const;
    bool knowsAppId(const std::string &appId) const;
    bool knowsTemplate(const std::string &appId, const std::string &templateId) const;

    SubAccountStore &subAccounts() { return m_subAccounts; }
    const SubAccountStore &subAccounts() const { return m_subAccounts; }

    // Each returns the record as kept, numbered.
    RecordedRequest record(RecordedRequest request);
    RecordedMessage record(RecordedMessage message);
    RecordedCall record(RecordedCall call);
    std::vector<RecordedRequest> requests() const { return m_requests.all(); }
    std::vector<RecordedMessage> messages() const { return m_messages.all(); }
    std::vector<RecordedCall> calls() const { return m_calls.all(); }
    const RecordLog<RecordedRequest> &requestLog() const { return m_requests; }
    const RecordLog<RecordedMessage> &messageLog() const { return m_messages; }
    const RecordLog<RecordedCall> &callLog() const { return m_calls; }

private:
    const std::vector<Account> m_accounts;
    const std::vector<std::string> m_appIds;
    const std::map<std::string, std::vector<std::string>> m_templateIds;
    StateKeeper m_keeper;
    SubAccountStore m_subAccounts;
    const std::size_t m_keep;
    RecordLog<RecordedRequest> m_requests;
    RecordLog<RecordedMessage> m_messages;
    RecordLog<RecordedCall> m_calls;
    std::mutex m_telling;  // numbering and telling of messages and calls
    const std::function<void(const RecordedMessage &)> m_onMessage;
    const std::function<void(const RecordedCall &)> m_onCall;
};

}  // namespace quilvo_sim
