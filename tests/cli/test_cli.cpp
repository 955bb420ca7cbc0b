// quilvo as a child process in a temporary directory: the demo, the account
// query against a simulator the test runs, and where the token may come from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "SimServer.h"
#include "support/TempDir.h"

extern char **environ;

namespace {

using nlohmann::json;
using testing_support::readFile;

constexpr auto kChildTimeout = std::chrono::seconds(60);
constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr char kToken[] = "cli-test-token-5f3a9c";

struct Outcome {
    int exitCode = -1;  // -1: killed or timed out
    std::string out, err;
};

// The parent's environment without the tool's own variables, so a caller
// (such as scripts/with-sim) cannot leak its settings into a case.
std::vector<std::string> cleanEnvironment(const std::vector<std::string> &extra) {
    std::vector<std::string> env;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "QUILVO_", 7) != 0) env.emplace_back(*entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::vector<char *> pointers(std::vector<std::string> &texts) {
    std::vector<char *> list;
    for (auto &text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

int waitBounded(pid_t pid) {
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
// NAME.err there; -1, with why, when it cannot.
pid_t spawnQuilvo(std::vector<std::string> args, const std::vector<std::string> &env,
                  const std::string &name, std::string &why) {
    args.insert(args.begin(), QUILVO_CLI_BINARY);
    std::vector<std::string> environment = cleanEnvironment(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (name + ".out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (name + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, QUILVO_CLI_BINARY, &actions, nullptr, pointers(args).data(),
                              pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) return pid;
    why = std::string("posix_spawn: ") + std::strerror(spawned);
    return -1;
}

Outcome collect(pid_t pid, const std::string &name) {
    Outcome outcome;
    outcome.exitCode = waitBounded(pid);
    outcome.out = readFile(name + ".out");
    outcome.err = readFile(name + ".err");
    return outcome;
}

Outcome runQuilvo(std::vector<std::string> args, const std::vector<std::string> &env = {}) {
    Outcome failed;
    pid_t pid = spawnQuilvo(std::move(args), env, "child", failed.err);
    return pid > 0 ? collect(pid, "child") : failed;
}

bool waitForText(const std::string &path, const std::string &text) {
    auto deadline = std::chrono::steady_clock::now() + kChildTimeout;
    while (readFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

std::string describe(const Outcome &outcome) {
    return "exit " + std::to_string(outcome.exitCode) + "\nstdout: " + outcome.out +
           "\nstderr: " + outcome.err;
}

json parseJson(const Outcome &outcome) {
    json parsed = json::parse(outcome.out, nullptr, false);
    EXPECT_TRUE(parsed.is_object()) << describe(outcome);
    return parsed.is_object() ? parsed : json::object();
}

void writeFile(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

TEST(CliDemo, QueriesTheEmbeddedSimulatorAndRetellsIt) {
    testing_support::ScopedTempDir dir;
    Outcome text = runQuilvo({"demo", "--log-dir", "logs"});
    ASSERT_EQ(0, text.exitCode) << describe(text);
    for (const char *expected :
         {"init(\"https://127.0.0.1\", ", "queryAccountInfo(&record) -> 0",
          "GET /2013-12-26/Accounts/", "statusMsg:    \xE6\x88\x90\xE5\x8A\x9F\n",
          "friendlyName: quilvo-sim account\n", "balance:      12.5\n"}) {
        EXPECT_NE(std::string::npos, text.out.find(expected)) << expected << "\n" << describe(text);
    }
    EXPECT_NE(std::string::npos, text.err.find("embedded simulator")) << describe(text);
    EXPECT_NE(std::string::npos,
              readFile("logs/QuilvoRestSDK_1.log").find("TRestClient::synQueryAccountInfo"))
        << "--log-dir holds the library's log";

    Outcome scripted = runQuilvo({"demo", "--json"});
    ASSERT_EQ(0, scripted.exitCode) << describe(scripted);
    json result = parseJson(scripted);
    EXPECT_EQ(0, result.value("statusCode", -1)) << describe(scripted);
    EXPECT_EQ("quilvo-sim account", result.value("friendlyName", ""));
    EXPECT_EQ(1u, result["requests"].size()) << describe(scripted);
}

// `quilvo sim` serves a client until SIGTERM, then stops cleanly.
TEST(CliSim, ServesInTheForegroundUntilSigterm) {
    testing_support::ScopedTempDir dir;
    std::ofstream("accounts.txt") << "AC1:" << kToken << "\r\n\nAC2:other\n";
    std::string why;
    pid_t sim =
        spawnQuilvo({"sim", "--port", "0", "--ca-out", "ca.pem", "--accounts-file", "accounts.txt"},
                    {}, "sim", why);
    ASSERT_GT(sim, 0) << why;
    const std::string banner = "quilvo-sim serving https://127.0.0.1:";
    bool serving = waitForText("sim.out", "Stop with Ctrl-C.");
    std::string simOut = readFile("sim.out");
    size_t at = simOut.find(banner);
    if (serving && at != std::string::npos) {
        std::string port =
            simOut.substr(at + banner.size(), simOut.find('\n', at) - at - banner.size());
        Outcome query = runQuilvo({"account", "--server", "https://127.0.0.1:" + port, "--ca-file",
                                   "ca.pem", "--account-sid", "AC1"},
                                  {std::string("QUILVO_ACCOUNT_TOKEN=") + kToken});
        EXPECT_EQ(0, query.exitCode) << describe(query);
    }
    kill(sim, SIGTERM);
    Outcome stopped = collect(sim, "sim");
    ASSERT_TRUE(serving) << describe(stopped);
    EXPECT_NE(std::string::npos, at) << describe(stopped);
    EXPECT_EQ(0, stopped.exitCode) << describe(stopped);
    EXPECT_NE(std::string::npos,
              stopped.out.find("GET /2013-12-26/Accounts/AC1/AccountInfo -> 200 000000"))
        << describe(stopped);
    EXPECT_NE(std::string::npos, stopped.out.find("quilvo-sim stopped")) << describe(stopped);
}

TEST(CliSim, RefusesAPortInUseAndExitsNonZero) {
    testing_support::ScopedTempDir dir;
    quilvo_sim::Options options;
    options.tls = false;
    quilvo_sim::Server running(options);
    ASSERT_TRUE(running.start()) << running.error();
    const std::string port = std::to_string(running.port());
    Outcome refused = runQuilvo({"sim", "--plain", "--port", port});
    EXPECT_EQ(1, refused.exitCode) << describe(refused);
    EXPECT_NE(std::string::npos, refused.err.find("cannot listen on 127.0.0.1:" + port +
                                                  ": port already in use by another process"))
        << describe(refused);
}

class CliAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        quilvo_sim::Options options;
        quilvo_sim::Account account;
        account.sid = "AC1";
        account.token = kToken;
        account.friendlyName = "cli account";
        account.balance = "7.25";
        options.accounts.push_back(account);
        m_server = std::make_unique<quilvo_sim::Server>(options);
        ASSERT_TRUE(m_server->start()) << m_server->error();
    }

    std::vector<std::string> serverFlags() const {
        return {"--server",      m_server->serverAddress(),
                "--port",        std::to_string(m_server->port()),
                "--ca-file",     m_server->caPemPath(),
                "--account-sid", "AC1"};
    }
    // The same settings as the environment gives them, the URL carrying the port.
    std::vector<std::string> serverEnvironment() const {
        return {
            "QUILVO_SERVER=" + m_server->serverAddress() + ":" + std::to_string(m_server->port()),
            "QUILVO_CA_FILE=" + m_server->caPemPath(), "QUILVO_ACCOUNT_SID=AC1"};
    }
    Outcome account(std::vector<std::string> extraArgs, std::vector<std::string> env) {
        std::vector<std::string> args = {"account", "--json"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        return runQuilvo(args, env);
    }

    testing_support::ScopedTempDir m_dir;
    std::unique_ptr<quilvo_sim::Server> m_server;
};

TEST_F(CliAccountTest, PrintsTheRecordAsJson) {
    Outcome outcome = account(serverFlags(), {std::string("QUILVO_ACCOUNT_TOKEN=") + kToken});
    ASSERT_EQ(0, outcome.exitCode) << describe(outcome);
    json result = parseJson(outcome);
    EXPECT_EQ(0, result.value("statusCode", -1)) << describe(outcome);
    EXPECT_EQ("\xE6\x88\x90\xE5\x8A\x9F", result.value("statusMsg", "")) << "UTF-8 code page";
    EXPECT_EQ("cli account", result.value("friendlyName", ""));
    EXPECT_EQ("2013-12-26 10:23:45", result.value("dateCreated", ""));
    EXPECT_EQ("2016-11-03 05:36:27", result.value("dateUpdated", ""));
    EXPECT_EQ(1, result.value("type", -1));
    EXPECT_EQ(1, result.value("status", -1));
    EXPECT_DOUBLE_EQ(7.25, result.value("balance", 0.0));
    ASSERT_EQ(1u, m_server->requests().size());
    EXPECT_EQ(200, m_server->requests().front().httpStatus);
    EXPECT_EQ(std::string::npos, testing_support::logText().find(kToken))
        << "the token reached the log";
}

TEST_F(CliAccountTest, RejectedTokenGivesThePlatformCode) {
    Outcome outcome = account(serverFlags(), {"QUILVO_ACCOUNT_TOKEN=not-the-token"});
    EXPECT_EQ(1, outcome.exitCode) << describe(outcome);
    json result = parseJson(outcome);
    EXPECT_EQ(111104, result.value("statusCode", -1)) << describe(outcome);
    EXPECT_EQ("queryAccountInfo", result.value("call", ""));
    EXPECT_NE(std::string::npos, outcome.err.find("111104")) << describe(outcome);
}

TEST_F(CliAccountTest, MissingTokenGivesTheLibraryCode) {
    Outcome outcome = account(serverFlags(), {});
    EXPECT_EQ(1, outcome.exitCode) << describe(outcome);
    EXPECT_EQ(172007, parseJson(outcome).value("statusCode", -1)) << describe(outcome);
    EXPECT_NE(std::string::npos, outcome.err.find("172007")) << describe(outcome);
    EXPECT_TRUE(m_server->requests().empty());
}

TEST_F(CliAccountTest, TokenFlagsDoNotExist) {
    for (const char *flag : {"--token", "--account-token", "--token="}) {
        std::vector<std::string> args = serverFlags();
        if (std::string(flag).back() == '=') {
            args.push_back(std::string(flag) + kToken);
        } else {
            args.insert(args.end(), {flag, kToken});
        }
        Outcome outcome = account(args, {});
        EXPECT_EQ(2, outcome.exitCode) << flag << "\n" << describe(outcome);
        EXPECT_EQ(std::string::npos, outcome.out.find("statusCode")) << describe(outcome);
    }
    EXPECT_TRUE(m_server->requests().empty()) << "nothing may be sent with a refused flag";
}

TEST_F(CliAccountTest, TokenFileGivesItsFirstLine) {
    struct Case {
        const char *before, *after;  // around the token in the file
        int exitCode;
        int statusCode;
    };
    const Case cases[] = {
        {"", "\n", 0, 0},
        {"", "\r\nsecond line\n", 0, 0},
        {"", "", 0, 0},
        {"x", "\n", 1, 111104},
    };
    for (const Case &c : cases) {
        writeFile("token.txt", c.before + std::string(kToken) + c.after);
        // The file wins over the environment.
        std::vector<std::string> env = serverEnvironment();
        env.push_back("QUILVO_ACCOUNT_TOKEN=from-the-environment");
        Outcome outcome = account({"--token-file", "token.txt"}, env);
        EXPECT_EQ(c.exitCode, outcome.exitCode) << c.before << "|" << c.after << "\n"
                                                << describe(outcome);
        EXPECT_EQ(c.statusCode, parseJson(outcome).value("statusCode", -1)) << describe(outcome);
    }
    Outcome missing = account({"--token-file", "no-such-file"}, serverEnvironment());
    EXPECT_EQ(2, missing.exitCode) << describe(missing);
    EXPECT_NE(std::string::npos, missing.err.find("no-such-file")) << describe(missing);
}

}  // namespace
