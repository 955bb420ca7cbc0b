#include "StateFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_set>

namespace quilvo_sim {
namespace {

using nlohmann::json;

constexpr int kFormatVersion = 1;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    // Closes now, so a failed close can be reported.
    bool reset() {
        // m_fd is cleared before the close, so the destructor cannot close the same number again
        // after it may have been reused.
        int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Removes the temporary file unless it has been renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : m_path(std::move(path)) {}
    ~TemporaryFile() {
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    void release() { m_path.clear(); }

private:
    std::string m_path;
};

// Reads errno, so call it straight after the system call that failed, before another call can
// overwrite it.
std::string systemError(const std::string &what, const std::string &path) {
    return what + " " + path + ": " + std::strerror(errno);
}

json toJson(const SubAccount &s) {
    return {{"appId", s.appId},
            {"subAccountSid", s.subAccountSid},
            {"subToken", s.subToken},
            {"voipAccount", s.voipAccount},
            {"voipPwd", s.voipPwd},
            {"dateCreated", s.dateCreated},
            {"friendlyName", s.friendlyName}};
}

SubAccount subAccountFrom(const json &j) {
    SubAccount s;
    s.appId = j.at("appId").get<std::string>();
    s.subAccountSid = j.at("subAccountSid").get<std::string>();
    s.subToken = j.at("subToken").get<std::string>();
    s.voipAccount = j.at("voipAccount").get<std::string>();
    s.voipPwd = j.at("voipPwd").get<std::string>();
    s.dateCreated = j.at("dateCreated").get<std::string>();
    s.friendlyName = j.at("friendlyName").get<std::string>();
    return s;
}

json toJson(const RecordedMessage &m) {
    return {{"accountSid", m.accountSid},
            {"appId", m.appId},
            {"to", m.to},
            {"templateId", m.templateId},
            {"datas", m.datas ? json(*m.datas) : json(nullptr)},
            {"smsMessageSid", m.smsMessageSid},
            {"dateCreated", m.dateCreated},
            {"timeMs", m.timeMs}};
}

RecordedMessage messageFrom(const json &j) {
    RecordedMessage m;
    m.accountSid = j.at("accountSid").get<std::string>();
    m.appId = j.at("appId").get<std::string>();
    m.to = j.at("to").get<std::string>();
    m.templateId = j.at("templateId").get<std::string>();
    if (!j.at("datas").is_null()) m.datas = j.at("datas").get<std::vector<std::string>>();
    m.smsMessageSid = j.at("smsMessageSid").get<std::string>();
    m.dateCreated = j.at("dateCreated").get<std::string>();
    // A cast from a number that is no whole int64 would be undefined.
    if (j.contains("timeMs") && !j["timeMs"].is_number_integer()) {
        throw std::runtime_error("timeMs is not a whole number");
    }
    m.timeMs = j.value("timeMs", std::int64_t{0});
    return m;
}

// Files written before messages were kept have none.
StateContent contentFrom(const std::string &text) {
    json doc = json::parse(text);
    if (doc.at("version") != kFormatVersion) {
        throw std::runtime_error("unknown version " + doc.at("version").dump());
    }
    StateContent content;
    for (const auto &entry : doc.at("subAccounts")) {
        content.subAccounts.push_back(subAccountFrom(entry));
    }
    for (const auto &entry : doc.value("messages", json::array())) {
        content.messages.push_back(messageFrom(entry));
    }
    return content;
}

// Sub-accounts created since the file was last written, one line each; a
// line cut short by a crash is the create that was never answered.
void addJournal(const std::string &path, StateContent &content) {
    std::ifstream in(stateJournalPath(path), std::ios::binary);
    std::unordered_set<std::string> known;
    for (const SubAccount &s : content.subAccounts) known.insert(s.subAccountSid);
    std::string line;
    while (std::getline(in, line)) {
        json entry = json::parse(line, nullptr, false);
        if (entry.is_discarded()) break;
        SubAccount s = subAccountFrom(entry);
        if (known.insert(s.subAccountSid).second) content.subAccounts.push_back(std::move(s));
    }
}

// The keys come in this order, so that the counts are read first, without
// the lists.
std::string stateText(const std::string &subAccountsText, size_t subAccounts,
                      const std::vector<RecordedMessage> &messages) {
    json counts = {{"subAccounts", subAccounts}, {"messages", messages.size()}};
    std::string text = "{\"counts\": " + counts.dump() +
                       ",\n\"version\": " + std::to_string(kFormatVersion) + ",\n\"messages\": [";
    for (size_t i = 0; i < messages.size(); ++i) {
        text += (i == 0 ? "\n" : ",\n") + toJson(messages[i]).dump();
    }
    return text + "],\n\"subAccounts\": [" + subAccountsText + "]}\n";
}

// The rename itself is durable only once the directory is flushed too.
void syncDirectory(const std::string &directory) {
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Done as far as possible: the new file is already in place, so a failure here is not
    // reported.
    if (dir.get() >= 0) ::fsync(dir.get());
}

std::string directoryOf(const std::string &path) {
    std::string parent = std::filesystem::path(path).parent_path().string();
    // A bare name such as "state.json" has no parent path, and open() needs a real directory,
    // hence ".".
    return parent.empty() ? "." : parent;
}

}  // namespace

std::optional<StateContent> stateFromText(const std::string &text, std::string &error) {
    try {
        return contentFrom(text);
    } catch (const std::exception &e) {
        error = e.what();
        return std::nullopt;
    }
}

std::optional<StateContent> loadStateFile(const std::string &path, std::string &error) {
    std::error_code absent;
    if (!std::filesystem::exists(path, absent) && !absent) return StateContent{};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = systemError("cannot read state file", path);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::optional<StateContent> content = stateFromText(text.str(), error);
    if (!content) {
        error = "state file " + path + " does not load (left as it is): " + error;
        return std::nullopt;
    }
    try {
        addJournal(path, *content);
    } catch (const std::exception &e) {
        error = "state file " + path + " does not load (left as it is): " + e.what();
        return std::nullopt;
    }
    return content;
}

std::string subAccountLine(const SubAccount &subAccount) { return toJson(subAccount).dump(); }

void addSubAccountText(std::string &text, const SubAccount &subAccount) {
    text += (text.empty() ? "\n" : ",\n") + subAccountLine(subAccount);
}

std::string stateFileText(const StateContent &content) {
    std::string subAccounts;
    for (const SubAccount &s : content.subAccounts) addSubAccountText(subAccounts, s);
    return stateText(subAccounts, content.subAccounts.size(), content.messages);
}

bool saveStateFile(const std::string &path, const StateContent &content, std::string &error) {
    std::string subAccounts;
    for (const SubAccount &s : content.subAccounts) addSubAccountText(subAccounts, s);
    return saveStateText(path, subAccounts, content.subAccounts.size(), content.messages, error);
}

bool saveStateText(const std::string &path, const std::string &subAccountsText, size_t subAccounts,
                   const std::vector<RecordedMessage> &messages, std::string &error) {
    std::string text;
    try {
        text = stateText(subAccountsText, subAccounts, messages);
    } catch (const std::exception &e) {
        error = std::string("cannot write the state: ") + e.what();
        return false;
    }
    if (!replaceFile(path, text, error)) return false;
    // Everything the journal held is in the file now.
    ::unlink(stateJournalPath(path).c_str());
    return true;
}

std::string stateJournalPath(const std::string &path) { return path + ".journal"; }

bool appendToJournal(const std::string &path, const SubAccount &subAccount, std::string &error) {
    std::string journal = stateJournalPath(path);
    FileDescriptor fd(::open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    std::string line = subAccountLine(subAccount) + "\n";
    if (fd.get() < 0 || !writeAll(fd.get(), line) || ::fdatasync(fd.get()) != 0 || !fd.reset()) {
        error = systemError("cannot write", journal);
        return false;
    }
    return true;
}

bool writeAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // write() may take only part of the text. With 10 bytes to write and 4 taken, done becomes
        // 4 and the next call offers the remaining 6.
        done += static_cast<size_t>(n);
    }
    return true;
}

bool replaceFile(const std::string &path, const std::string &text, std::string &error) {
    // The temporary file lies in the same directory because rename() replaces a file atomically
    // only within one file system.
    std::string temporary = path + ".tmp-XXXXXX";
    // mkstemp creates the file with mode 0600: the tokens stay the owner's.
    FileDescriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0) {
        error = systemError("cannot create a temporary file for", path);
        return false;
    }
    TemporaryFile guard(temporary);
    // Order matters: the data must be on the disk before the rename makes it visible, or a crash
    // could leave path naming a file without its content. Closing is part of the check because
    // some write errors show up only there.
    if (!writeAll(fd.get(), text) || ::fsync(fd.get()) != 0 || !fd.reset()) {
        error = systemError("cannot write", temporary);
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = systemError("cannot rename the temporary file over", path);
        return false;
    }
    // The temporary name no longer exists after the rename, so the guard must not try to unlink
    // it.
    guard.release();
    syncDirectory(directoryOf(path));
    return true;
}

namespace {

// Reads the counts at the start of the file and stops there; a file
// written before it had them is counted element by element, still without
// keeping any.
class CountReader : public nlohmann::json_sax<json> {
public:
    StateCounts counts;
    bool found = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t value) override {
        if (m_depth == 2 && m_top == "counts") {
            (m_key == "messages" ? counts.messages : counts.subAccounts) = value;
        }
        return true;
    }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override {
        if (m_depth == 2 && m_top == "messages") ++counts.messages;
        if (m_depth == 2 && m_top == "subAccounts") ++counts.subAccounts;
        ++m_depth;
        return true;
    }
    bool end_object() override {
        --m_depth;
        found = found || (m_depth == 1 && m_top == "counts");
        return !found;
    }
    bool start_array(std::size_t) override {
        ++m_depth;
        return true;
    }
    bool end_array() override {
        --m_depth;
        return true;
    }
    bool key(string_t &name) override {
        if (m_depth == 1) m_top = name;
        m_key = name;
        return true;
    }
    bool parse_error(std::size_t, const std::string &,
                     const nlohmann::detail::exception &) override {
        return false;
    }

private:
    int m_depth = 0;
    std::string m_top, m_key;
};

size_t journalLines(const std::string &path) {
    std::ifstream in(stateJournalPath(path), std::ios::binary);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

}  // namespace

std::optional<StateCounts> readStateCounts(const std::string &path, std::string &error) {
    std::error_code absent;
    if (!std::filesystem::exists(path, absent) && !absent) return StateCounts{};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = systemError("cannot read state file", path);
        return std::nullopt;
    }
    CountReader reader;
    bool whole = json::sax_parse(in, &reader);
    if (!whole && !reader.found) {
        error = "state file " + path + " does not load";
        return std::nullopt;
    }
    reader.counts.subAccounts += journalLines(path);
    return reader.counts;
}

}  // namespace quilvo_sim
