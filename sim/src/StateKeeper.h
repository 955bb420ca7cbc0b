// The state file's one writer. A sub-account is on the disk before the
// request that created it is answered; messages are written at most every
// kMessageSaveInterval and at flush(), so a burst of messages does not
// rewrite the whole file once per message.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "StateFile.h"

namespace quilvo_sim {

class StateKeeper {
public:
    using MessageSnapshot = std::function<std::vector<RecordedMessage>()>;
    static constexpr std::chrono::milliseconds kMessageSaveInterval{250};

    explicit StateKeeper(std::string path);  // empty: nothing is kept on disk

    bool enabled() const { return !m_path.empty(); }
    // The file's state, written back at once so an unusable path shows at
    // start; an empty state when nothing is kept. nullopt, with error.
    std::optional<StateContent> load(std::string &error);
    bool saveSubAccounts(std::vector<SubAccount> subAccounts, std::string &error);
    // A message was recorded; snapshot is called only when a write is due.
    void noteMessages(const MessageSnapshot &snapshot);
    // Writes messages noted since the last write.
    void flush(const MessageSnapshot &snapshot);

private:
    void saveMessagesLocked(const MessageSnapshot &snapshot);

    const std::string m_path;
    std::mutex m_mutex;
    StateContent m_content;
    std::chrono::steady_clock::time_point m_lastMessageSave{};
    bool m_messagesPending = false;
};

}  // namespace quilvo_sim
