/*
 * Keeps the sub-accounts in one vector in creation order, with look-up tables that hold positions
 * in that vector or the identifiers in use. Positions stay valid because the vector is only
 * appended to, or replaced whole with the tables rebuilt. A new record is drawn at random, handed
 * to the state keeper, and only then added to memory. The public operations hold the one mutex for
 * their whole length, and the private helpers count on that: the mutex is not recursive, so they
 * must not lock it again.
 */
#include "SubAccountStore.h"

#include <algorithm>

#include "SimTime.h"
#include "ThrowawayAccount.h"

namespace quilvo_sim {
namespace {

constexpr int kIdBytes = 16;  // 32 hex digits
constexpr int kVoipAccountDigits = 14;
constexpr int kVoipPwdBytes = 4;  // 8 hex digits
constexpr int kDrawAttempts = 4;

// One failed draw voids the whole record, so a sub-account with an empty sid, token or password
// never leaves here.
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
    if (s.subAccountSid.empty() || s.subToken.empty() || s.voipAccount.empty() ||
        s.voipPwd.empty()) {
        return std::nullopt;
    }
    return s;
}

// The line break keeps pairs apart that would otherwise run together: "ab" with "c" and "a" with
// "bc" would both give "abc".
std::string nameKey(const std::string &appId, const std::string &friendlyName) {
    return appId + '\n' + friendlyName;
}

}  // namespace

SubAccountStore::SubAccountStore(StateKeeper &keeper) : m_keeper(keeper) {}

void SubAccountStore::restore(std::vector<SubAccount> subAccounts) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_subAccounts = std::move(subAccounts);
    // The old positions point into the vector just replaced, so the tables are emptied before they
    // are filled again.
    m_byName.clear();
    m_takenIds.clear();
    m_byApp.clear();
    for (const SubAccount &s : m_subAccounts) index(s);
}

void SubAccountStore::index(const SubAccount &s) {
    // The position comes from the address, so `s` must be the element inside m_subAccounts; a copy
    // would give a meaningless number.
    size_t at = &s - m_subAccounts.data();
    // emplace leaves an existing key alone: if restored data holds a name twice, look-ups find the
    // older entry.
    m_byName.emplace(nameKey(s.appId, s.friendlyName), at);
    m_takenIds.insert(s.subAccountSid);
    m_takenIds.insert(s.voipAccount);
    m_byApp[s.appId].push_back(at);
}

SimStatus SubAccountStore::create(const std::string &appId, const std::string &friendlyName,
                                  std::time_t now, SubAccount &created, std::string &error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (findByNameLocked(appId, friendlyName)) return SimStatus::kDuplicateFriendlyName;
    std::optional<SubAccount> candidate;
    // Draws again after a failed draw or a clash with a known identifier, and stops at the first
    // free candidate.
    for (int i = 0; i < kDrawAttempts && (!candidate || isTaken(*candidate)); ++i) {
        candidate = drawSubAccount(appId, friendlyName, now);
    }
    // The loop may also end because the attempts ran out, so the last candidate is tested once
    // more.
    if (!candidate || isTaken(*candidate)) {
        error = "no random source";
        return SimStatus::kInternalError;
    }
    // Written out before memory changes, so a failure here leaves nothing to undo.
    if (!m_keeper.addSubAccount(*candidate, error)) return SimStatus::kInternalError;
    m_subAccounts.push_back(*candidate);
    index(m_subAccounts.back());
    created = *candidate;
    return SimStatus::kOk;
}

SubAccountPage SubAccountStore::page(const std::string &appId, size_t start, size_t count) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    SubAccountPage result;
    auto found = m_byApp.find(appId);
    if (found == m_byApp.end()) return result;
    const std::vector<size_t> &positions = found->second;
    result.total = positions.size();
    // With 5 entries, start 3 and count 10 give the entries at 3 and 4; a start past the end gives
    // none, but still the total.
    for (size_t i = start; i < positions.size() && result.entries.size() < count; ++i) {
        result.entries.push_back(m_subAccounts[positions[i]]);
    }
    return result;
}

RecordPage<NumberedSubAccount> SubAccountStore::newest(
    const PageQuery &query,
    const std::function<bool(std::uint64_t id, const SubAccount &)> &takes) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    RecordPage<NumberedSubAccount> out;
    // `end` is exclusive: the entry whose id is `before` is left out. A value past the newest
    // entry is cut to the size.
    size_t end =
        std::min<std::uint64_t>(query.before.value_or(m_subAccounts.size()), m_subAccounts.size());
    if (!takes) {
        out.matching = m_subAccounts.size();
        // The test comes before the decrement, so the unsigned index cannot wrap at 0. With end 5
        // and limit 2 this yields ids 4 and 3.
        for (size_t i = end; i-- > 0 && out.entries.size() < query.limit;) {
            out.entries.push_back({i, m_subAccounts[i]});
        }
        return out;
    }
    // The whole vector is walked because `matching` counts every match, those newer than `before`
    // included. The filter runs under the mutex, so it must not call back into this store.
    for (size_t i = m_subAccounts.size(); i-- > 0;) {
        if (!takes(i, m_subAccounts[i])) continue;
        ++out.matching;
        if (i < end && out.entries.size() < query.limit)
            out.entries.push_back({i, m_subAccounts[i]});
    }
    return out;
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

std::optional<SubAccount> SubAccountStore::findByNameLocked(const std::string &appId,
                                                            const std::string &friendlyName) const {
    auto found = m_byName.find(nameKey(appId, friendlyName));
    if (found == m_byName.end()) return std::nullopt;
    return m_subAccounts[found->second];
}

bool SubAccountStore::isTaken(const SubAccount &candidate) const {
    return m_takenIds.count(candidate.subAccountSid) != 0 ||
           m_takenIds.count(candidate.voipAccount) != 0;
}

}  // namespace quilvo_sim
