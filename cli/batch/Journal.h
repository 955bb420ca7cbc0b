// A batch's journal: JSON lines, each on the disk (fsync) before the call
// goes on. "sending" is written before a row is sent and "accepted",
// "failed" or "unknown" once its call has returned, so a rerun knows what
// was accepted, and which rows were in flight when the process died.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quilvo_cli {

enum class RowState { kSending, kAccepted, kFailed, kUnknown };

struct JournalEntry {
    std::string key;
    int line = 0;
    RowState state = RowState::kSending;
    int code = 0;
    std::string message;  // statusMsg
    std::string detail;   // errorDetail()
    std::string smsMessageSid;
};

class Journal {
public:
    ~Journal();
    // Reads what an earlier run wrote (a line cut by a crash is ignored)
    // and opens the file to append, mode 0600. False, with why.
    bool open(const std::string &path, std::string &why);
    // The last state each row reached; a row still "sending" was in flight
    // when its run died.
    const std::map<std::string, RowState> &earlier() const { return m_earlier; }
    // Appends and flushes to the disk; safe from any thread. False, with why.
    bool write(const JournalEntry &entry, std::string &why);

private:
    std::mutex m_mutex;
    std::condition_variable m_synced;
    int m_fd = -1;
    // Group commit: one writer flushes every line written so far while the
    // others wait for a flush that covers theirs.
    unsigned long m_written = 0;
    unsigned long m_flushed = 0;
    bool m_flushing = false;
    int m_flushError = 0;
    std::map<std::string, RowState> m_earlier;
};

const char *stateName(RowState state);

}  // namespace quilvo_cli
