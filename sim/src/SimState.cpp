#include "SimState.h"

#include <algorithm>

namespace quilvo_sim {
namespace {

const char kDefaultTemplateId[] = "1";

template <typename T>
void append(std::mutex &mutex, std::vector<T> &list, T item) {
    std::lock_guard<std::mutex> lock(mutex);
    list.push_back(std::move(item));
}

template <typename T>
std::vector<T> copyOf(std::mutex &mutex, const std::vector<T> &list) {
    std::lock_guard<std::mutex> lock(mutex);
    return list;
}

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
      m_onCall(options.onCall) {}

std::string SimState::load() {
    std::string error;
    std::optional<StateContent> content = m_keeper.load(error);
    if (!content) return error;
    m_subAccounts.restore(std::move(content->subAccounts));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages = std::move(content->messages);
    return "";
}

void SimState::flush() {
    m_keeper.flush([this] { return messages(); });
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
    if (it == m_templateIds.end()) return templateId == kDefaultTemplateId;
    return contains(it->second, templateId);
}

void SimState::record(RecordedRequest request) { append(m_mutex, m_requests, std::move(request)); }
void SimState::record(RecordedMessage message) {
    append(m_mutex, m_messages, std::move(message));
    m_keeper.noteMessages([this] { return messages(); });
}
void SimState::record(RecordedCall call) {
    append(m_mutex, m_calls, call);
    if (m_onCall) m_onCall(call);
}

std::vector<RecordedRequest> SimState::requests() const { return copyOf(m_mutex, m_requests); }
std::vector<RecordedMessage> SimState::messages() const { return copyOf(m_mutex, m_messages); }
std::vector<RecordedCall> SimState::calls() const { return copyOf(m_mutex, m_calls); }

}  // namespace quilvo_sim
