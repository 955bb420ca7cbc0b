#include "StateFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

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

std::vector<SubAccount> subAccountsFrom(const std::string &text) {
    json doc = json::parse(text);
    if (doc.at("version").get<int>() != kFormatVersion) {
        throw std::runtime_error("unknown version " + doc.at("version").dump());
    }
    std::vector<SubAccount> subAccounts;
    for (const auto &entry : doc.at("subAccounts")) subAccounts.push_back(subAccountFrom(entry));
    return subAccounts;
}

std::string stateText(const std::vector<SubAccount> &subAccounts) {
    json list = json::array();
    for (const auto &s : subAccounts) list.push_back(toJson(s));
    json doc = {{"version", kFormatVersion}, {"subAccounts", list}};
    return doc.dump(2) + "\n";
}

bool writeAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The rename itself is durable only once the directory is flushed too.
void syncDirectory(const std::string &directory) {
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

std::string directoryOf(const std::string &path) {
    std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? "." : parent;
}

}  // namespace

std::optional<std::vector<SubAccount>> loadStateFile(const std::string &path, std::string &error) {
    std::error_code absent;
    if (!std::filesystem::exists(path, absent) && !absent) return std::vector<SubAccount>{};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = systemError("cannot read state file", path);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return subAccountsFrom(text.str());
    } catch (const std::exception &e) {
        error = "state file " + path + " does not load (left as it is): " + e.what();
        return std::nullopt;
    }
}

bool saveStateFile(const std::string &path, const std::vector<SubAccount> &subAccounts,
                   std::string &error) {
    std::string text;
    try {
        text = stateText(subAccounts);
    } catch (const std::exception &e) {
        error = std::string("cannot write the state: ") + e.what();
        return false;
    }
    std::string temporary = path + ".tmp-XXXXXX";
    // mkstemp creates the file with mode 0600: the tokens stay the owner's.
    FileDescriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0) {
        error = systemError("cannot create a temporary file for", path);
        return false;
    }
    TemporaryFile guard(temporary);
    if (!writeAll(fd.get(), text) || ::fsync(fd.get()) != 0 || !fd.reset()) {
        error = systemError("cannot write", temporary);
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = systemError("cannot rename the temporary file over", path);
        return false;
    }
    guard.release();
    syncDirectory(directoryOf(path));
    return true;
}

}  // namespace quilvo_sim
