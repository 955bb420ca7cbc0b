// The sub-accounts of every application, in creation order. Requests
// create and read them from several server threads at once; with a state
// file, every change is on the disk before the creating request is answered
// (StateKeeper).
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "RecordLog.h"
#include "SimConfig.h"
#include "StateKeeper.h"
#include "StatusCodes.h"

namespace quilvo_sim {

struct SubAccountPage {
    size_t total = 0;  // the application's sub-accounts, all pages together
    std::vector<SubAccount> entries;
};

// A sub-account with its place in creation order (from 0), the id the
// console pages them by.
struct NumberedSubAccount {
    std::uint64_t id = 0;
    SubAccount subAccount;
};

class SubAccountStore {
public:
    explicit SubAccountStore(StateKeeper &keeper);

    // The sub-accounts the state file held at start.
    void restore(std::vector<SubAccount> subAccounts);

    // A new sub-account of `appId` named `friendlyName`, created at `now`.
    // kDuplicateFriendlyName when the application has that name already,
    // kInternalError (with `error`) when no randomness or the state file
    // cannot be written; nothing is kept then.
    SimStatus create(const std::string &appId, const std::string &friendlyName, std::time_t now,
                     SubAccount &created, std::string &error);

    SubAccountPage page(const std::string &appId, size_t start, size_t count) const;
    std::optional<SubAccount> findByName(const std::string &appId,
                                         const std::string &friendlyName) const;
    std::vector<SubAccount> all() const;
    // Newest first, as RecordLog::page: only the page is copied, and
    // without a filter only the page is looked at.
    RecordPage<NumberedSubAccount> newest(
        const PageQuery &query,
        const std::function<bool(std::uint64_t id, const SubAccount &)> &takes) const;

private:
    // These expect m_mutex held.
    std::optional<SubAccount> findByNameLocked(const std::string &appId,
                                               const std::string &friendlyName) const;
    bool isTaken(const SubAccount &candidate) const;
    void index(const SubAccount &subAccount);

    StateKeeper &m_keeper;
    mutable std::mutex m_mutex;
    std::vector<SubAccount> m_subAccounts;
    // Look-ups that cost the same at a hundred sub-accounts and at a hundred thousand.
    std::unordered_map<std::string, size_t> m_byName;  // appId + '\n' + friendlyName
    std::unordered_set<std::string> m_takenIds;        // sids and VoIP accounts
    std::unordered_map<std::string, std::vector<size_t>> m_byApp;
};

}  // namespace quilvo_sim
