#include "StateKeeper.h"

#include <algorithm>
#include <iostream>

namespace quilvo_sim {

StateKeeper::StateKeeper(std::string path) : m_path(std::move(path)) {}

namespace {

// The journal is folded into the file once it holds as many lines as the
// file has sub-accounts: each create still costs a constant share of it.
constexpr size_t kSmallestFold = 1024;

}  // namespace

std::optional<StateContent> StateKeeper::load(size_t keepMessages, std::string &error) {
    if (!enabled()) return StateContent{};
    std::optional<StateContent> loaded = loadStateFile(m_path, error);
    if (!loaded) return std::nullopt;
    std::vector<RecordedMessage> &messages = loaded->messages;
    if (messages.size() > keepMessages) {
        messages.erase(messages.begin(),
                       messages.end() - static_cast<std::ptrdiff_t>(keepMessages));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages = messages;
    m_subAccountsText.clear();
    for (const SubAccount &s : loaded->subAccounts) addSubAccountText(m_subAccountsText, s);
    m_subAccounts = loaded->subAccounts.size();
    if (!saveLocked(error)) return std::nullopt;
    return loaded;
}

bool StateKeeper::addSubAccount(const SubAccount &subAccount, std::string &error) {
    if (!enabled()) return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!appendToJournal(m_path, subAccount, error)) return false;
    addSubAccountText(m_subAccountsText, subAccount);
    ++m_subAccounts;
    if (++m_journalLines >= std::max(kSmallestFold, m_subAccounts)) {
        std::string foldError;
        // The create stands: it is in the journal, which stays until a fold succeeds.
        if (!saveLocked(foldError)) std::cerr << "quilvo-sim: " << foldError << std::endl;
    }
    return true;
}

bool StateKeeper::saveLocked(std::string &error) {
    if (!saveStateText(m_path, m_subAccountsText, m_subAccounts, m_messages, error)) return false;
    m_journalLines = 0;
    return true;
}

void StateKeeper::noteMessages(const MessageSnapshot &snapshot) {
    if (!enabled()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messagesPending = true;
    if (std::chrono::steady_clock::now() - m_lastMessageSave >= kMessageSaveInterval) {
        saveMessagesLocked(snapshot);
        return;
    }
    if (!m_timer.joinable() && !m_timerStopping) {
        m_snapshot = snapshot;
        m_timer = std::thread([this] { runTimer(); });
    }
    m_timerWake.notify_one();
}

// Writes what is pending once its interval is up, whether or not another message comes.
void StateKeeper::runTimer() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_timerStopping) {
        if (!m_messagesPending) {
            m_timerWake.wait(lock);
            continue;
        }
        auto due = m_lastMessageSave + kMessageSaveInterval;
        if (m_timerWake.wait_until(lock, due, [this] { return m_timerStopping; })) break;
        if (m_messagesPending && std::chrono::steady_clock::now() >= due) {
            saveMessagesLocked(m_snapshot);
        }
    }
}

void StateKeeper::stopTimer() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_timerStopping = true;
    }
    m_timerWake.notify_all();
    if (m_timer.joinable()) m_timer.join();
}

void StateKeeper::flush(const MessageSnapshot &snapshot) {
    if (!enabled()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_messagesPending) {
        saveMessagesLocked(snapshot);
    } else if (m_journalLines > 0) {
        std::string error;
        if (!saveLocked(error)) std::cerr << "quilvo-sim: " << error << std::endl;
    }
}

// A failed write refuses no message: the message is accepted and kept in
// memory, and the failure is reported.
void StateKeeper::saveMessagesLocked(const MessageSnapshot &snapshot) {
    m_messages = snapshot();
    std::string error;
    if (!saveLocked(error)) std::cerr << "quilvo-sim: " << error << std::endl;
    m_lastMessageSave = std::chrono::steady_clock::now();
    m_messagesPending = false;
}

}  // namespace quilvo_sim
