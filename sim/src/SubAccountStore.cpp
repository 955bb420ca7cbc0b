/*
 * Keeps the sub-accounts in one vector behind one mutex and hands the whole vector to the
 * StateKeeper after each addition. create() holds the lock from the name check to the save, so two
 * simultaneous requests cannot both claim a name. Readers get copies, which a later push_back
 * cannot invalidate. restore() replaces the list without saving it.
 */
#include "SubAccountStore.h"

#include "SimTime.h"
#include "ThrowawayAccount.h"

namespace quilvo_sim {
namespace {

constexpr int kIdBytes = 16;  // 32 hex digits
constexpr int kVoipAccountDigits = 14;
constexpr int kVoipPwdBytes = 4;  // 8 hex digits
constexpr int kDrawAttempts = 4;

std::optional<SubAccount> drawSubAccount(const std::string &appId, const std::string &name,
                                         std::time_t now) {
    SubAccount s;
    s.appId = appId;
    s.friendlyName = name;
    s.subAccountSid = randomHex(kIdBytes);
    s.subToken = randomHex(kIdBytes);
    s.voipAccount = randomDigits(kVoipAccountDigits);
    s.voipPwd = randomHex(kVoipPwdBytes);
    s.dateCreated = dateTimeText(now);
    // One failed draw discards the whole candidate, so a sub-account with an empty id or secret
    // never reaches the list.
    if (s.subAccountSid.empty() || s.subToken.empty() || s.voipAccount.empty() ||
        s.voipPwd.empty()) {
        return std::nullopt;
    }
    return s;
}

}  // namespace

SubAccountStore::SubAccountStore(StateKeeper &keeper) : m_keeper(keeper) {}

void SubAccountStore::restore(std::vector<SubAccount> subAccounts) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_subAccounts = std::move(subAccounts);
}

SimStatus SubAccountStore::create(const std::string &appId, const std::string &friendlyName,
                                  std::time_t now, SubAccount &created, std::string &error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (findByNameLocked(appId, friendlyName)) return SimStatus::kDuplicateFriendlyName;
    std::optional<SubAccount> candidate;
    // Draws again after a failed draw as well as after a collision, at most kDrawAttempts times.
    // The first pass always draws because candidate starts empty.
    for (int i = 0; i < kDrawAttempts && (!candidate || isTaken(*candidate)); ++i) {
        candidate = drawSubAccount(appId, friendlyName, now);
    }
    // The loop also ends when its attempts run out, so the last candidate has to be tested once
    // more.
    if (!candidate || isTaken(*candidate)) {
        error = "no random source";
        return SimStatus::kInternalError;
    }
    m_subAccounts.push_back(*candidate);
    if (!persist(error)) {
        // The new entry is still the last one because the lock has been held since push_back.
        // Removing it keeps memory in step with the failed save.
        m_subAccounts.pop_back();
        return SimStatus::kInternalError;
    }
    created = *candidate;
    return SimStatus::kOk;
}

SubAccountPage SubAccountStore::page(const std::string &appId, size_t start, size_t count) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    SubAccountPage result;
    for (const auto &s : m_subAccounts) {
        if (s.appId != appId) continue;
        // total doubles as the index of the current match, so it is compared before it is
        // incremented. With five matches, start 2 and count 2, the entries at 2 and 3 are copied
        // and total still ends at 5.
        if (result.total >= start && result.entries.size() < count) result.entries.push_back(s);
        ++result.total;
    }
    return result;
}

std::optional<SubAccount> SubAccountStore::findByName(const std::string &appId,
                                                      const std::string &friendlyName) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return findByNameLocked(appId, friendlyName);
}

std::vector<SubAccount> SubAccountStore::all() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_subAccounts;
}

// Takes no lock itself: create() calls it with m_mutex held, and locking a std::mutex twice in one
// thread is undefined.
std::optional<SubAccount> SubAccountStore::findByNameLocked(const std::string &appId,
                                                            const std::string &friendlyName) const {
    for (const auto &s : m_subAccounts) {
        if (s.appId == appId && s.friendlyName == friendlyName) return s;
    }
    return std::nullopt;
}

bool SubAccountStore::isTaken(const SubAccount &candidate) const {
    for (const auto &s : m_subAccounts) {
        // Compares across all applications, unlike the name check, which is per application.
        if (s.subAccountSid == candidate.subAccountSid || s.voipAccount == candidate.voipAccount) {
            return true;
        }
    }
    return false;
}

bool SubAccountStore::persist(std::string &error) const {
    return m_keeper.saveSubAccounts(m_subAccounts, error);
}

}  // namespace quilvo_sim
