// The embedded sandbox's folder (stateFolder()/sandbox): its account and
// token, the port it serves on, its CA and the simulator's state file, each
// mode 0600. One quilvo at a time uses it: a lock is held while it runs.
#pragma once

#include <filesystem>
#include <string>

#include "SimConfig.h"

namespace quilvo_cli {

class SandboxFolder {
public:
    SandboxFolder();
    ~SandboxFolder();
    SandboxFolder(const SandboxFolder &) = delete;
    SandboxFolder &operator=(const SandboxFolder &) = delete;

    // Takes the lock, waiting a few seconds for another quilvo (and saying
    // so at once, with its pid), then reads the account or makes a new one.
    // False, with why.
    bool open(std::string &why);
    // The pid of the quilvo that holds the lock, 0 when none does (or its
    // pid is not known); -1 when no quilvo holds it.
    long holder() const;
    // Reads the account without the lock, for a look while another quilvo
    // serves the sandbox. False, with why, when there is none yet.
    bool peek(std::string &why);
    // Removes every file of the sandbox but the lock; open() first.
    bool reset(std::string &why);
    bool savePort(int port, std::string &why);

    const std::filesystem::path &path() const { return m_path; }
    const quilvo_sim::Account &account() const { return m_account; }
    const std::string &appId() const { return m_appId; }
    int port() const { return m_port; }  // 0 until a run has served
    std::string statePath() const { return (m_path / "state.json").string(); }
    std::string caPath() const { return (m_path / "ca.pem").string(); }
    std::string caKeyPath() const { return (m_path / "ca-key.pem").string(); }
    std::string tokenPath() const { return (m_path / "token").string(); }

private:
    bool lock(std::string &why);
    std::string holderText() const;
    bool readAccount(std::string &why);
    bool makeAccount(std::string &why);
    bool saveAccount(std::string &why);

    std::filesystem::path m_path;
    int m_lockFd = -1;
    quilvo_sim::Account m_account;
    std::string m_appId;
    int m_port = 0;
};

}  // namespace quilvo_cli
