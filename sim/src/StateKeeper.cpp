#include "StateKeeper.h"

#include <iostream>

namespace quilvo_sim {

StateKeeper::StateKeeper(std::string path) : m_path(std::move(path)) {}

std::optional<StateContent> StateKeeper::load(std::string &error) {
    if (!enabled()) return StateContent{};
    std::optional<StateContent> loaded = loadStateFile(m_path, error);
    if (!loaded) return std::nullopt;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_content = *loaded;
    if (!saveStateFile(m_path, m_content, error)) return std::nullopt;
    return loaded;
}

bool StateKeeper::saveSubAccounts(std::vector<SubAccount> subAccounts, std::string &error) {
    if (!enabled()) return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<SubAccount> former = std::move(m_content.subAccounts);
    m_content.subAccounts = std::move(subAccounts);
    if (saveStateFile(m_path, m_content, error)) return true;
    m_content.subAccounts = std::move(former);
    return false;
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
    if (m_messagesPending) saveMessagesLocked(snapshot);
}

// A failed write refuses no message: the message is accepted and kept in
// memory, and the failure is reported.
void StateKeeper::saveMessagesLocked(const MessageSnapshot &snapshot) {
    m_content.messages = snapshot();
    std::string error;
    if (!saveStateFile(m_path, m_content, error)) std::cerr << "quilvo-sim: " << error << std::endl;
    m_lastMessageSave = std::chrono::steady_clock::now();
    m_messagesPending = false;
}

}  // namespace quilvo_sim
