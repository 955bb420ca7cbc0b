/*
 * Keeps the state of rows across runs in a file of JSON lines. open() has to come before threads
 * share the object: it loads m_earlier, which earlier() hands out without a lock, then opens the
 * file for appending. write() adds a line under the mutex and returns once a flush covering it has
 * ended, or with an error.
 */
#include "Journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "StateFile.h"

namespace quilvo_cli {
namespace {

using nlohmann::json;

const std::pair<RowState, const char *> kStates[] = {
    {RowState::kSending, "sending"},
    {RowState::kAccepted, "accepted"},
    {RowState::kFailed, "failed"},
    {RowState::kUnknown, "unknown"},
};

std::optional<RowState> stateNamed(const std::string &name) {
    for (const auto &[state, text] : kStates) {
        if (name == text) return state;
    }
    return std::nullopt;
}

std::string lineOf(const JournalEntry &e) {
    json entry = {{"key", e.key}, {"line", e.line}, {"state", stateName(e.state)}};
    if (e.state != RowState::kSending) entry["code"] = e.code;
    if (!e.message.empty()) entry["message"] = e.message;
    if (!e.detail.empty()) entry["detail"] = e.detail;
    if (!e.smsMessageSid.empty()) entry["smsMessageSid"] = e.smsMessageSid;
    // Dumping without indent keeps an entry on one line, as line breaks in strings are escaped;
    // invalid UTF-8 is replaced, where the default handler would throw.
    return entry.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

const char *stateName(RowState state) {
    for (const auto &[candidate, text] : kStates) {
        if (candidate == state) return text;
    }
    return "?";
}

Journal::~Journal() {
    if (m_fd >= 0) ::close(m_fd);
}

bool Journal::open(const std::string &path, std::string &why) {
    std::ifstream in(path, std::ios::binary);
    bool cut = false;  // the last line has no end: its run died writing it
    for (std::string line; std::getline(in, line);) {
        cut = in.eof();
        json entry = json::parse(line, nullptr, false);
        if (!entry.is_object() || !entry.contains("key") || !entry["key"].is_string()) continue;
        std::optional<RowState> state = stateNamed(entry.value("state", ""));
        // Later lines overwrite earlier ones, so sending followed by accepted leaves accepted.
        if (state) m_earlier[entry["key"].get<std::string>()] = *state;
    }
    m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // The cut line gets its end here, or the first new entry would be glued to it and lost to the
    // next reader.
    if (m_fd >= 0 && (!cut || quilvo_sim::writeAll(m_fd, "\n"))) return true;
    why = "cannot open the journal " + path + ": " + std::strerror(errno);
    return false;
}

bool Journal::write(const JournalEntry &entry, std::string &why) {
    std::string line = lineOf(entry);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_fd < 0) return true;
    if (!quilvo_sim::writeAll(m_fd, line)) {
        why = std::string("cannot write the journal: ") + std::strerror(errno);
        return false;
    }
    const unsigned long mine = ++m_written;
    while (m_flushed < mine && m_flushError == 0) {
        if (m_flushing) {
            m_synced.wait(lock);
            continue;
        }
        m_flushing = true;
        const unsigned long covered = m_written;
        lock.unlock();
        int error = ::fdatasync(m_fd) == 0 ? 0 : errno;
        lock.lock();
        m_flushing = false;
        if (error == 0) m_flushed = covered;
        // A flush error stays: later calls still append their line but try no flush and return
        // false.
        m_flushError = error;
        m_synced.notify_all();
    }
    if (m_flushed >= mine) return true;
    why = std::string("cannot flush the journal: ") + std::strerror(m_flushError);
    return false;
}

}  // namespace quilvo_cli
