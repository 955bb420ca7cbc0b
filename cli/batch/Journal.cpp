#include "Journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// A POSIX record lock: its holder's pid can be asked for. It holds while
// this process keeps any descriptor of the file open, so the journal is
// read through the locked descriptor only.
bool lockWhole(int fd, const std::string &path, std::string &why) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) == 0) return true;
    const int error = errno;
    if (error != EACCES && error != EAGAIN) {
        why = "cannot lock the journal " + path + ": " + std::strerror(error);
        return false;
    }
    struct flock holder {};
    holder.l_type = F_WRLCK;
    holder.l_whence = SEEK_SET;
    std::string pid = ::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK
                          ? " (pid " + std::to_string(holder.l_pid) + ")"
                          : "";
    why = "the journal " + path + " is in use by another run" + pid +
          "; wait for it to end, or give another --journal";
    return false;
}

bool readFrom(int fd, std::string &text) {
    char buffer[65536];
    for (off_t offset = 0;;) {
        ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        text.append(buffer, static_cast<size_t>(got));
        offset += got;
    }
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

bool readJournalText(const std::string &text, JournalStates &states, std::string &why) {
    int number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find('\n', at), text.size());
        ++number;
        json entry = json::parse(text.begin() + static_cast<long>(at),
                                 text.begin() + static_cast<long>(end), nullptr, false);
        at = end + 1;
        if (entry.is_discarded()) continue;
        std::optional<RowState> state;
        const bool keyed = entry.is_object() && entry.contains("key") && entry["key"].is_string();
        if (keyed && entry.contains("state") && entry["state"].is_string()) {
            state = stateNamed(entry["state"].get<std::string>());
        }
        if (!state) {
            why = "line " + std::to_string(number) +
                  " is not a journal entry (a \"key\" text and a \"state\" of sending, accepted, "
                  "failed or unknown are expected)";
            return false;
        }
        states[entry["key"].get<std::string>()] = *state;
    }
    return true;
}

bool Journal::open(const std::string &path, std::string &why) {
    m_fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        why = "cannot open the journal " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!lockWhole(m_fd, path, why)) return false;
    std::string text;
    if (!readFrom(m_fd, text)) {
        why = "cannot read the journal " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!readJournalText(text, m_earlier, why)) {
        why = "the journal " + path + ": " + why + "; nothing was sent";
        return false;
    }
    // A last line without its end was cut when its run died: the next
    // entry starts on a line of its own.
    if (text.empty() || text.back() == '\n' || quilvo_sim::writeAll(m_fd, "\n")) return true;
    why = "cannot write the journal " + path + ": " + std::strerror(errno);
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
