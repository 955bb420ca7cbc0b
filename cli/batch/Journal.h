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

using JournalStates = std::map<std::string, RowState>;

// The last state of each key in a journal's text. A line that is not JSON
// was cut by a crash and is ignored; JSON of another shape is not a journal
// this tool wrote: false, with why naming its line.
bool readJournalText(const std::string &text, JournalStates &states, std::string &why);

class Journal {
public:
    ~Journal();
    // Opens the file to append, mode 0600, locked for the run (a second run
    // on it is refused, naming the holder's pid), and reads what earlier
    // runs wrote. False, with why.
    bool open(const std::string &path, std::string &why);
    // The last state each row reached; a row still "sending" was in flight
    // when its run died.
    const JournalStates &earlier() const { return m_earlier; }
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
    JournalStates m_earlier;
};

const char *stateName(RowState state);

}  // namespace quilvo_cli
