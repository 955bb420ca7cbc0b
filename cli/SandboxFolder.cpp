/*
 * Keeps the sandbox's account on disk and guards it with an flock on a separate lock file. open()
 * makes the folder, takes the lock and then loads or creates the account; the lock lasts until the
 * object is destroyed. holder() and peek() work without that lock, for a process that only wants
 * to look. Functions that can fail return false and put the reason in why.
 */
#include "SandboxFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "ThrowawayAccount.h"
#include "UserFolders.h"

namespace quilvo_cli {
namespace {

constexpr auto kLockWait = std::chrono::seconds(10);
constexpr auto kLockPoll = std::chrono::milliseconds(50);
// What reset() deletes. The lock file is left out on purpose: flock holds the file itself, not its
// name, so after a deletion another process could create and lock a new file while this one still
// held the old.
const char *const kFiles[] = {"state.json", "ca.pem", "ca-key.pem", "account.json", "token"};

std::string firstLine(const std::string &text) { return text.substr(0, text.find('\n')); }

// Closes the descriptor on every return path of holder(), which also drops the shared lock taken
// there as a probe. A negative value from a failed open is left alone.
struct Descriptor {
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    const int fd;
};

}  // namespace

SandboxFolder::SandboxFolder() : m_path(stateFolder() / "sandbox") {}

SandboxFolder::~SandboxFolder() {
    if (m_lockFd >= 0) ::close(m_lockFd);  // releases the lock
}

bool SandboxFolder::open(std::string &why) {
    if (!makePrivateFolder(m_path, why) || !lock(why)) return false;
    std::error_code error;
    // The presence of account.json decides whether an account exists, which is why makeAccount()
    // writes it last.
    if (!std::filesystem::exists(m_path / "account.json", error)) return makeAccount(why);
    return readAccount(why);
}

bool SandboxFolder::lock(std::string &why) {
    std::string lockPath = (m_path / "lock").string();
    // The file is opened before the lock is held, so it must not be truncated here: that would
    // wipe the pid of the current holder. O_CLOEXEC keeps a program started by this process from
    // inheriting the descriptor, and the lock with it.
    m_lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0) {
        why = "cannot open " + lockPath + ": " + std::strerror(errno);
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + kLockWait;
    bool told = false;
    // Tries without blocking every 50 ms so that the wait can end after about 10 seconds. A lock
    // held elsewhere or an interrupting signal means another try; other errors end the wait at
    // once.
    while (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            why = "cannot lock " + lockPath + ": " + std::strerror(errno);
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            why = "the sandbox in " + m_path.string() + " is in use by " + holderText() +
                  " (quilvo sandbox serve?); stop it, or point this one at it with the "
                  "settings quilvo sandbox info gives";
            return false;
        }
        if (!told) {
            std::cerr << "quilvo: waiting for the sandbox in " << m_path.string() << ", in use by "
                      << holderText() << std::endl;
            told = true;
        }
        std::this_thread::sleep_for(kLockPoll);
    }
    // Who holds it, for those that wait.
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Truncating first matters when the old pid was longer: writing 512 over 40961 would otherwise
    // leave digits of the old one behind.
    if (::ftruncate(m_lockFd, 0) != 0 || ::pwrite(m_lockFd, pid.data(), pid.size(), 0) < 0) {
        why = "cannot write " + lockPath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

long SandboxFolder::holder() const {
    const std::string lockPath = (m_path / "lock").string();
    Descriptor lock(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (lock.fd < 0) return -1;
    // A shared lock is granted only while no quilvo holds the sandbox.
    if (::flock(lock.fd, LOCK_SH | LOCK_NB) == 0) return -1;
    char text[32] = {};
    // The holder takes the lock before it writes its pid, so the file can be empty for a moment; 0
    // then means held by an unknown process.
    if (::pread(lock.fd, text, sizeof text - 1, 0) <= 0) return 0;
    return std::strtol(text, nullptr, 10);
}

std::string SandboxFolder::holderText() const {
    long pid = holder();
    return pid > 0 ? "another quilvo (pid " + std::to_string(pid) + ")" : "another quilvo";
}

bool SandboxFolder::peek(std::string &why) {
    std::error_code error;
    if (std::filesystem::exists(m_path / "account.json", error)) return readAccount(why);
    why = "the sandbox in " + m_path.string() + " has no account yet";
    return false;
}

bool SandboxFolder::readAccount(std::string &why) {
    // Both checks come before any member is assigned, so a refusal here leaves the account as it
    // was.
    if (!ownerOnly(tokenPath(), why) || !ownerOnly(caKeyPath(), why)) return false;
    std::optional<std::string> text = readWholeFile(m_path / "account.json", why);
    std::optional<std::string> token = text ? readWholeFile(tokenPath(), why) : std::nullopt;
    if (!token) return false;
    try {
        nlohmann::json saved = nlohmann::json::parse(*text);
        m_account.sid = saved.at("accountSid").get<std::string>();
        m_appId = saved.at("appId").get<std::string>();
        // A file without a port counts as port 0. The range is tested on the JSON value, before
        // the conversion to int could cut a larger number down.
        const nlohmann::json &port = saved.value("port", nlohmann::json(0));
        if (!port.is_number_integer() || port < 0 || port > 65535) {
            throw std::runtime_error("port is " + port.dump());
        }
        m_port = port.get<int>();
    } catch (const std::exception &e) {
        why = (m_path / "account.json").string() + " does not load (quilvo sandbox reset makes " +
              "a new sandbox): " + e.what();
        return false;
    }
    m_account.token = firstLine(*token);
    if (!m_account.sid.empty() && !m_account.token.empty()) return true;
    why = "the sandbox's account in " + m_path.string() + " is incomplete (quilvo sandbox reset)";
    return false;
}

bool SandboxFolder::makeAccount(std::string &why) {
    std::optional<quilvo_sim::Account> account = quilvo_sim::throwawayAccount();
    if (!account) {
        why = "no random source for the sandbox's token";
        return false;
    }
    m_account = *account;
    m_appId = quilvo_sim::kDemoAppId;
    m_port = 0;
    // The token goes first: if its write fails, there is no account.json, and the next open()
    // starts over instead of loading half an account.
    return writePrivateFile(tokenPath(), m_account.token + "\n", why) && saveAccount(why);
}

bool SandboxFolder::saveAccount(std::string &why) {
    // The token is not part of this file; readAccount() takes it from its own.
    nlohmann::json saved = {{"accountSid", m_account.sid}, {"appId", m_appId}, {"port", m_port}};
    return writePrivateFile(m_path / "account.json", saved.dump(2) + "\n", why);
}

bool SandboxFolder::savePort(int port, std::string &why) {
    // Spares a rewrite of account.json when the port is unchanged.
    if (port == m_port) return true;
    m_port = port;
    return saveAccount(why);
}

bool SandboxFolder::reset(std::string &why) {
    for (const char *name : kFiles) {
        std::error_code error;
        // A file that is already gone is no error to remove(), so a sandbox that never served can
        // be reset too.
        std::filesystem::remove(m_path / name, error);
        if (error) {
            why = "cannot remove " + (m_path / name).string() + ": " + error.message();
            return false;
        }
    }
    return makeAccount(why);
}

}  // namespace quilvo_cli
