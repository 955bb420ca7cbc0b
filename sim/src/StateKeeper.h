// The state file's one writer. A sub-account is on the disk (in the
// journal) before the request that created it is answered; messages are written at most every
// kMessageSaveInterval, by a timer so the last of a burst is on the disk
// that long after it came, and at flush(); a burst of messages does not
// rewrite the whole file once per message.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "StateFile.h"

namespace quilvo_sim {

class StateKeeper {
public:
    using MessageSnapshot = std::function<std::vector<RecordedMessage>()>;
    static constexpr std::chrono::milliseconds kMessageSaveInterval{250};

    explicit StateKeeper(std::string path);  // empty: nothing is kept on disk
    ~StateKeeper() { stopTimer(); }
    StateKeeper(const StateKeeper &) = delete;
    StateKeeper &operator=(const StateKeeper &) = delete;

    bool enabled() const { return !m_path.empty(); }
    // The file's state with the newest `keepMessages` messages, written
    // back at once so an unusable path shows at start; an empty state when
    // nothing is kept. nullopt, with error.
    std::optional<StateContent> load(size_t keepMessages, std::string &error);
    // One more sub-account, at the cost of one line whatever the number before.
    bool addSubAccount(const SubAccount &subAccount, std::string &error);
    // A message was recorded; snapshot is called only when a write is due.
    void noteMessages(const MessageSnapshot &snapshot);
    // Writes messages noted since the last write, and folds the journal in.
    void flush(const MessageSnapshot &snapshot);
    // Ends the timer; called before what the snapshot reads goes away.
    void stopTimer();

private:
    void saveMessagesLocked(const MessageSnapshot &snapshot);
    bool saveLocked(std::string &error);
    void runTimer();

    const std::string m_path;
    std::mutex m_mutex;
    std::vector<RecordedMessage> m_messages;  // as last written
    std::string m_subAccountsText;            // every sub-account, as the file lists them
    size_t m_subAccounts = 0;
    size_t m_journalLines = 0;
    std::chrono::steady_clock::time_point m_lastMessageSave{};
    bool m_messagesPending = false;
    MessageSnapshot m_snapshot;  // the timer's, from the first note
    std::condition_variable m_timerWake;
    std::thread m_timer;
    bool m_timerStopping = false;
};

}  // namespace quilvo_sim
