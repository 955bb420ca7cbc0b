// Runs quilvo as a child process in a temporary directory, as a person or a
// script would, against a simulator of the test's own.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "QuilvoRestSDK.h"
#include "SimServer.h"
#include "support/TempDir.h"

extern char **environ;

namespace cli_harness {

using nlohmann::json;
using testing_support::readFile;

// A bound for a child that hangs; the batch cases under the sanitizers take a while.
constexpr auto kChildTimeout = std::chrono::seconds(240);
constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr char kToken[] = "cli-test-token-5f3a9c";

struct Outcome {
    int exitCode = -1;  // -1: killed or timed out
    std::string out, err;
};

inline bool startsWith(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The parent's environment without the tool's own variables, so a caller
// (such as scripts/with-sim) cannot leak its settings into a case; the
// user's folders (sandbox, profiles, log) are the current directory's.
inline std::vector<std::string> cleanEnvironment(const std::vector<std::string> &extra) {
    std::vector<std::string> env;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        bool own = false;
        for (const char *prefix : {"QUILVO_", "XDG_STATE_HOME=", "XDG_CONFIG_HOME=", "https_proxy=",
                                   "HTTPS_PROXY=", "http_proxy=", "no_proxy=", "NO_PROXY="}) {
            own = own || startsWith(*entry, prefix);
        }
        if (!own) env.emplace_back(*entry);
    }
    const std::string here = std::filesystem::current_path().string();
    for (std::string folder :
         {"XDG_STATE_HOME=" + here + "/state", "XDG_CONFIG_HOME=" + here + "/config"}) {
        const std::string name = folder.substr(0, folder.find('=') + 1);
        bool given = false;
        for (const std::string &entry : extra) given = given || entry.rfind(name, 0) == 0;
        if (!given) env.push_back(folder);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

inline std::vector<char *> pointers(std::vector<std::string> &texts) {
    std::vector<char *> list;
    for (auto &text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

inline int waitBounded(pid_t pid) {
    auto deadline = std::chrono::steady_clock::now() + kChildTimeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts quilvo in the current directory, its output in NAME.out and
// NAME.err there, its input from NAME.in when that exists; -1, with why,
// when it cannot.
inline pid_t spawnQuilvo(std::vector<std::string> args, const std::vector<std::string> &env,
                         const std::string &name, std::string &why, const char *workDir = nullptr) {
    std::string input = std::filesystem::exists(name + ".in") ? name + ".in" : "/dev/null";
    args.insert(args.begin(), QUILVO_CLI_BINARY);
    std::vector<std::string> environment = cleanEnvironment(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (name + ".out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (name + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (workDir != nullptr) posix_spawn_file_actions_addchdir_np(&actions, workDir);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, QUILVO_CLI_BINARY, &actions, nullptr, pointers(args).data(),
                              pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) return pid;
    why = std::string("posix_spawn: ") + std::strerror(spawned);
    return -1;
}

inline Outcome collect(pid_t pid, const std::string &name) {
    Outcome outcome;
    outcome.exitCode = waitBounded(pid);
    outcome.out = readFile(name + ".out");
    outcome.err = readFile(name + ".err");
    return outcome;
}

inline void writeFile(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A secret's file: the tool refuses one that others may read.
inline void writePrivate(const std::string &path, const std::string &content) {
    writeFile(path, content);
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// input, when not empty, becomes the child's standard input; workDir, when
// given, its working directory.
inline Outcome runQuilvo(std::vector<std::string> args, const std::vector<std::string> &env = {},
                         const std::string &input = "", const char *workDir = nullptr) {
    std::filesystem::remove("child.in");
    if (!input.empty()) writeFile("child.in", input);
    Outcome failed;
    pid_t pid = spawnQuilvo(std::move(args), env, "child", failed.err, workDir);
    return pid > 0 ? collect(pid, "child") : failed;
}

inline bool waitForText(const std::string &path, const std::string &text) {
    auto deadline = std::chrono::steady_clock::now() + kChildTimeout;
    while (readFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

inline std::string describe(const Outcome &outcome) {
    return "exit " + std::to_string(outcome.exitCode) + "\nstdout: " + outcome.out +
           "\nstderr: " + outcome.err;
}

inline json parseJson(const Outcome &outcome) {
    json parsed = json::parse(outcome.out, nullptr, false);
    EXPECT_TRUE(parsed.is_object()) << describe(outcome);
    return parsed.is_object() ? parsed : json::object();
}

// The library's log of the runs in the current directory, in the user's
// state folder that cleanEnvironment() gives them.
const char kLogFolder[] = "state/quilvo/log";

// The run folders there, oldest first (their names sort by age).
inline std::vector<std::string> cliRunFolders() {
    std::vector<std::string> runs;
    std::error_code error;
    for (std::filesystem::directory_iterator it(kLogFolder, error), end; !error && it != end;
         it.increment(error)) {
        runs.push_back(it->path().filename().string());
    }
    std::sort(runs.begin(), runs.end());
    return runs;
}

// The log file of the newest run, as an absolute path.
inline std::string cliLogFile() {
    std::vector<std::string> runs = cliRunFolders();
    std::filesystem::path folder = std::filesystem::current_path() / kLogFolder;
    return (folder / (runs.empty() ? "" : runs.back()) / "QuilvoRestSDK_1.log").string();
}

inline std::string cliLogText() { return readFile(cliLogFile()); }

inline size_t occurrences(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

inline unsigned modeOf(const std::filesystem::path &path) {
    return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777;
}

constexpr char kAppId[] = "APPCLI";

// A simulator of the test's own, and the settings that point quilvo at it.
class CliServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        quilvo_sim::Options options;
        quilvo_sim::Account account;
        account.sid = "AC1";
        account.token = kToken;
        account.friendlyName = "cli account";
        account.balance = "7.25";
        options.accounts.push_back(account);
        options.appIds.push_back(kAppId);
        m_server = std::make_unique<quilvo_sim::Server>(options);
        ASSERT_TRUE(m_server->start()) << m_server->error();
    }

    std::string port() const { return std::to_string(m_server->port()); }
    std::vector<std::string> serverFlags() const {
        return {"--server",      m_server->serverAddress(),
                "--port",        port(),
                "--ca-file",     m_server->caPemPath(),
                "--account-sid", "AC1",
                "--app-id",      kAppId};
    }
    // The same settings as the environment gives them, the URL carrying the port.
    std::vector<std::string> serverEnvironment() const {
        return {"QUILVO_SERVER=" + m_server->serverAddress() + ":" + port(),
                "QUILVO_CA_FILE=" + m_server->caPemPath(), "QUILVO_ACCOUNT_SID=AC1",
                std::string("QUILVO_APP_ID=") + kAppId};
    }
    static std::string tokenVariable(const std::string &token = kToken) {
        return "QUILVO_ACCOUNT_TOKEN=" + token;
    }
    // COMMAND... --json and the server flags, the token in the environment.
    Outcome run(std::vector<std::string> command, const std::string &input = "") {
        command.push_back("--json");
        std::vector<std::string> flags = serverFlags();
        command.insert(command.end(), flags.begin(), flags.end());
        return runQuilvo(command, {tokenVariable()}, input);
    }
    // quilvo COMMAND... --json and the server flags, started and left running.
    pid_t spawn(std::vector<std::string> command, const std::string &name) {
        command.push_back("--json");
        std::vector<std::string> flags = serverFlags();
        command.insert(command.end(), flags.begin(), flags.end());
        std::string why;
        pid_t pid = spawnQuilvo(command, {tokenVariable()}, name, why);
        EXPECT_GT(pid, 0) << why;
        return pid;
    }
    Outcome account(std::vector<std::string> extraArgs, std::vector<std::string> env) {
        std::vector<std::string> args = {"account", "--json"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        return runQuilvo(args, env);
    }

    testing_support::ScopedTempDir m_dir;
    std::unique_ptr<quilvo_sim::Server> m_server;
};

// A batch file of `count` rows to 1390000000n, template 1, one data text.
inline void writeBatch(const std::string &path, int count) {
    std::ofstream out(path, std::ios::binary);
    out << "to,templateId,code\r\n";
    for (int i = 0; i < count; ++i) out << 13900000000LL + i << ",1," << i << "\r\n";
}

// How many messages each recipient got.
inline std::map<std::string, int> perRecipient(const quilvo_sim::Server &server) {
    std::map<std::string, int> counts;
    for (const auto &message : server.messages()) ++counts[message.to];
    return counts;
}

struct JournalView {
    std::map<std::string, std::string> last;  // key -> last state
    size_t lines = 0;
};

inline JournalView readJournal(const std::string &path) {
    JournalView view;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        json entry = json::parse(line, nullptr, false);
        if (!entry.is_object()) continue;
        ++view.lines;
        view.last[entry.value("key", "")] = entry.value("state", "");
    }
    return view;
}

inline size_t countOf(const JournalView &view, const std::string &state) {
    size_t n = 0;
    for (const auto &entry : view.last) n += entry.second == state;
    return n;
}

// Waits, bounded, until the journal at path has at least `lines` entries.
inline void waitForJournal(const std::string &path, size_t lines) {
    auto deadline = std::chrono::steady_clock::now() + kChildTimeout;
    while (readJournal(path).lines < lines && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace cli_harness
