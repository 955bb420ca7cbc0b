// A program run by a test in a process of its own, its standard output and
// error in a file, so it can be killed at any moment and its words read.
// The destructor kills and reaps a child that is still running.
//
//   ChildProcess sim({simBinary, "--plain", "--port", "0"}, dir / "sim.out");
//   ASSERT_TRUE(waitForText(dir / "sim.out", "serving", 10000));
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

extern char **environ;

namespace testing_support {

class ChildProcess {
public:
    // Runs argv[0] with the arguments, in `directory` when one is given.
    ChildProcess(const std::vector<std::string> &argv, const std::filesystem::path &output,
                 const std::filesystem::path &directory = {}) {
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        const int failed = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) throw std::runtime_error("cannot run " + argv[0]);
    }
    ~ChildProcess() {
        if (!m_status) {
            ::kill(m_pid, SIGKILL);
            waitFor(10000);
        }
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    void kill(int signal) const { ::kill(m_pid, signal); }
    pid_t pid() const { return m_pid; }

    // The wait status once the child has ended within ms; none while it runs.
    std::optional<int> waitFor(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!m_status) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = status;
            } else if (std::chrono::steady_clock::now() >= until) {
                break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return m_status;
    }

    // True when the child ended within ms with exit code 0.
    bool succeeds(int ms) {
        const auto status = waitFor(ms);
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Waits up to ms for `needle` to appear in the file.
inline bool waitForText(const std::filesystem::path &file, const std::string &needle, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (readFile(file).find(needle) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace testing_support
