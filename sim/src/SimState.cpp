#include "SimState.h"

#include <algorithm>

#include "SimTime.h"

namespace quilvo_sim {
namespace {

const char kDefaultTemplateId[] = "1";

bool contains(const std::vector<std::string> &list, const std::string &item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

SimState::SimState(const Options &options)
    : m_accounts(options.accounts),
      m_appIds(options.appIds),
      m_templateIds(options.templateIds),
      m_keeper(options.statePath),
      m_subAccounts(m_keeper),
      m_keep(std::max<std::size_t>(options.keep, 1)),
      m_requests(options.keep),
      m_messages(options.keep),
      m_calls(options.keep),
      m_onMessage(options.onMessage),
      m_onCall(options.onCall) {}

std::string SimState::load() {
    std::string error;
    std::optional<StateContent> content = m_keeper.load(m_keep, error);
    if (!content) return error;
    m_subAccounts.restore(std::move(content->subAccounts));
    for (RecordedMessage &message : content->messages) m_messages.add(std::move(message));
    return "";
}

void SimState::flush() {
    m_keeper.flush([this] { return messages(); });
}

void SimState::clearRecords() {
    m_requests.clear();
    m_messages.clear();
    m_calls.clear();
    m_keeper.noteMessages([this] { return messages(); });
}

const Account *SimState::findAccount(const std::string &sid) const {
    for (const auto &account : m_accounts) {
        if (account.sid == sid) return &account;
    }
    return nullptr;
}

bool SimState::knowsAppId(const std::string &appId) const { return contains(m_appIds, appId); }

bool SimState::knowsTemplate(const std::string &appId, const std::string &templateId) const {
    auto it = m_templateIds.find(appId);
    // An application with no entry accepts only template "1". Once it has an entry, only the
    // listed templates count, and "1" is refused unless it is among them.
    if (it == m_templateIds.end()) return templateId == kDefaultTemplateId;
    return contains(it->second, templateId);
}

RecordedRequest SimState::record(RecordedRequest request) {
    return m_requests.add(std::move(request));
}

// Each record is numbered and told under one lock, so observers hear of
// them in the order of their ids.
RecordedMessage SimState::record(RecordedMessage message) {
    message.timeMs = wallClockMs();
    RecordedMessage kept;
    {
        std::lock_guard<std::mutex> lock(m_telling);
        kept = m_messages.add(std::move(message));
        if (m_onMessage) m_onMessage(kept);
    }
    m_keeper.noteMessages([this] { return messages(); });
    return kept;
}

RecordedCall SimState::record(RecordedCall call) {
    call.timeMs = wallClockMs();
    std::lock_guard<std::mutex> lock(m_telling);
    RecordedCall kept = m_calls.add(std::move(call));
    if (m_onCall) m_onCall(kept);
    return kept;
}

}  // namespace quilvo_sim
