// quilvo as a child process in a temporary directory: the demo, the
// sub-commands against a simulator the test runs, their arguments and exit
// statuses, and where the secrets may come from.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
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
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QuilvoRestSDK.h"
#include "SimServer.h"
#include "support/TempDir.h"

// Runs the built quilvo binary with posix_spawn and judges it from outside, by its exit status,
// its two output files, the files it leaves and what a simulator recorded. Most cases go through
// runQuilvo(), which spawns, waits and reads the output back; a case that must act on a live child
// calls spawnQuilvo(), polls an output or journal file, sends a signal and then calls collect().
// File names are relative to the current directory, which the temporary directory of a case
// provides, so that directory has to exist before the first run. CliServerTest adds a simulator
// inside the test process, whose requests, messages and calls are compared with what the tool
// printed.
extern char **environ;

namespace {

using nlohmann::json;
using testing_support::readFile;

// A bound for a child that hangs; the batch cases under the sanitizers take a while.
constexpr auto kChildTimeout = std::chrono::seconds(240);
// Pause between two looks at a child or at a file it writes. The wait for a child, the wait for a
// text and the journal loops share it, so a condition is noticed roughly 20 ms late at worst, plus
// the time of the check itself.
constexpr auto kPollInterval = std::chrono::milliseconds(20);
// The token the simulators are told to accept, and also the text that cases search for in logs and
// output. It has to stay distinctive: a short or common word could turn up in a log by chance and
// fail those searches.
constexpr char kToken[] = "cli-test-token-5f3a9c";

// What one finished run left behind. When the child could not be started, exitCode keeps its -1
// and err holds the reason from posix_spawn() in place of the child's own stderr, so describe()
// shows it like any other failure.
struct Outcome {
    int exitCode = -1;  // -1: killed or timed out
    std::string out, err;
};

// strncmp() stops at the end of text when that comes first, so an environment entry shorter than
// the prefix compares as different and nothing is read past its end.
bool startsWith(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The parent's environment without the tool's own variables, so a caller
// (such as scripts/with-sim) cannot leak its settings into a case; the
// user's folders (sandbox, profiles, log) are the current directory's.
std::vector<std::string> cleanEnvironment(const std::vector<std::string> &extra) {
    std::vector<std::string> env;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        bool own = false;
        // "QUILVO_" has no equals sign and so drops every variable whose name begins that way. The
        // other prefixes end in one and drop exactly the variable named, not a longer name that
        // starts the same.
        for (const char *prefix : {"QUILVO_", "XDG_STATE_HOME=", "XDG_CONFIG_HOME=", "https_proxy=",
                                   "HTTPS_PROXY=", "http_proxy=", "no_proxy=", "NO_PROXY="}) {
            own = own || startsWith(*entry, prefix);
        }
        if (!own) env.emplace_back(*entry);
    }
    const std::string here = std::filesystem::current_path().string();
    for (std::string folder :
         {"XDG_STATE_HOME=" + here + "/state", "XDG_CONFIG_HOME=" + here + "/config"}) {
        // The name is kept with its equals sign: "XDG_STATE_HOME=/tmp/t/state" gives
        // "XDG_STATE_HOME=", which a longer variable name cannot match by accident.
        const std::string name = folder.substr(0, folder.find('=') + 1);
        bool given = false;
        // rfind() with position 0 can match only at the start of the entry, which makes it a
        // prefix test without a search through the value.
        for (const std::string &entry : extra) given = given || entry.rfind(name, 0) == 0;
        // The default is left out when the case brings its own value. With both in the list the
        // default would come first, and getenv() commonly returns the first match, so a setting
        // such as XDG_STATE_HOME=/proc/none would have no effect.
        if (!given) env.push_back(folder);
    }
    // The extra variables are added after the filter has run, which is how a case can set a
    // QUILVO_ or proxy variable that would have been dropped from the inherited environment.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Builds the null-terminated array that posix_spawn() wants for argv and envp. The pointers lead
// into the strings of texts, so texts must outlive the result and stay unchanged while it is used;
// the non-const reference keeps a temporary vector from being passed.
std::vector<char *> pointers(std::vector<std::string> &texts) {
    std::vector<char *> list;
    for (auto &text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// Polls instead of blocking, because waitpid() itself has no time limit. With WNOHANG it returns 0
// as long as the child runs, which is what keeps the loop going.
int waitBounded(pid_t pid) {
    auto deadline = std::chrono::steady_clock::now() + kChildTimeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Past the deadline the child is killed, and the second, blocking waitpid() reaps it
            // so that no zombie stays behind in the test process. The result is -1 whatever that
            // status says.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // A child ended by a signal has no exit status and is reported as -1. Real statuses lie from 0
    // to 255, so a crash cannot be mistaken for an exit code that a case expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts quilvo in the current directory, its output in NAME.out and
// NAME.err there, its input from NAME.in when that exists; -1, with why,
// when it cannot.
pid_t spawnQuilvo(std::vector<std::string> args, const std::vector<std::string> &env,
                  const std::string &name, std::string &why, const char *workDir = nullptr) {
    // Without an input file the child reads /dev/null and meets end of file at once, so a command
    // that reads standard input neither waits for a terminal nor takes input meant for the test
    // program.
    std::string input = std::filesystem::exists(name + ".in") ? name + ".in" : "/dev/null";
    // The program's path becomes argv[0], so callers pass just the arguments after it.
    args.insert(args.begin(), QUILVO_CLI_BINARY);
    std::vector<std::string> environment = cleanEnvironment(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    // The name is relative and is opened in the child. The actions run in the order they were
    // added, so this open happens before the change of directory below and the output lands where
    // collect() looks for it. The temporary string may go after the call, since the path is
    // copied.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (name + ".out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (name + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Has to stay behind the three opens. Added before them, a run with workDir "/proc" would try
    // to create its output files there, and the spawn would fail.
    if (workDir != nullptr) posix_spawn_file_actions_addchdir_np(&actions, workDir);
    pid_t pid = -1;
    // posix_spawn() returns the error number itself, which is why the result is kept for
    // strerror() and errno is not read. The two pointer lists are temporaries that live until the
    // end of this statement, long enough for the call to use them.
    int spawned = posix_spawn(&pid, QUILVO_CLI_BINARY, &actions, nullptr, pointers(args).data(),
                              pointers(environment).data());
    // Freed before the result is examined, so that success and failure both release the actions.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) return pid;
    why = std::string("posix_spawn: ") + std::strerror(spawned);
    return -1;
}

// Waits before reading, so both files are complete. The name must be the one given to
// spawnQuilvo(). A later run under the same name truncates these files, so children that stay
// alive during other runs use names of their own, such as "serve" or "sim", beside the "child" of
// runQuilvo().
Outcome collect(pid_t pid, const std::string &name) {
    Outcome outcome;
    outcome.exitCode = waitBounded(pid);
    outcome.out = readFile(name + ".out");
    outcome.err = readFile(name + ".err");
    return outcome;
}

// Binary mode keeps line ends such as CRLF exactly as given. The stream is a temporary that is
// flushed and closed at the end of the statement, so a child started next sees the whole file.
// Earlier content is replaced.
void writeFile(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

// input, when not empty, becomes the child's standard input; workDir, when
// given, its working directory.
Outcome runQuilvo(std::vector<std::string> args, const std::vector<std::string> &env = {},
                  const std::string &input = "", const char *workDir = nullptr) {
    // spawnQuilvo() picks the child's input by whether this file exists, so the one left by an
    // earlier run has to go first. Otherwise a token or code typed into one command would also be
    // fed to the next.
    std::filesystem::remove("child.in");
    if (!input.empty()) writeFile("child.in", input);
    Outcome failed;
    pid_t pid = spawnQuilvo(std::move(args), env, "child", failed.err, workDir);
    // Without a child there are no fresh output files to read, so the prepared outcome is
    // returned, with exit code -1 and the reason in err.
    return pid > 0 ? collect(pid, "child") : failed;
}

// Waits until a running child has written text to the file. The whole file is read again each
// time, so a text that arrives in two writes is still found. The result is false once the bound
// has passed, and the caller must still stop its child in that case.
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

// The last argument of json::parse() turns exceptions off, so bad output gives a discarded value.
// That is recorded as a test failure with the full output, and an empty object is returned: the
// callers' value() lookups then give their defaults, where on a non-object they would throw.
json parseJson(const Outcome &outcome) {
    json parsed = json::parse(outcome.out, nullptr, false);
    EXPECT_TRUE(parsed.is_object()) << describe(outcome);
    return parsed.is_object() ? parsed : json::object();
}

// The library's log of the runs in the current directory, in the user's
// state folder that cleanEnvironment() gives them.
const char kLogFile[] = "state/quilvo/log/QuilvoRestSDK_1.log";

std::string cliLogText() { return readFile(kLogFile); }

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t occurrences(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(CliDemo, RunsEveryOperationOnTheEmbeddedSimulator) {
    testing_support::ScopedTempDir dir;
    Outcome text = runQuilvo({"demo", "--log-dir", "logs"});
    ASSERT_EQ(0, text.exitCode) << describe(text);
    // Each fragment is looked for on its own in the whole output. The order of the fragments is
    // therefore not checked, and a failure names the one that is absent.
    for (const char *expected : {
             "init(\"https://127.0.0.1\", ",
             "$ quilvo account\n",
             "  friendlyName: quilvo-sim account\n",
             "$ quilvo subaccount create \xE5\x8D\x8E\xE4\xB8\x9C",  // 华东
             "$ echo 428913 | quilvo verify 13800138000 -",
             "$ quilvo ivr 13800138000",
             "What the simulator received:\n  requests: 9\n",
             "      verifyCode: 428913\n",
             "9 of 9 operations succeeded.",
         }) {
        EXPECT_NE(std::string::npos, text.out.find(expected)) << expected << "\n" << describe(text);
    }
    // The count has to be exactly one, so this fails both when the notice is left out and when it
    // is printed for each operation.
    EXPECT_EQ(1u, occurrences(text.err, "embedded simulator")) << describe(text);
    EXPECT_NE(std::string::npos,
              readFile("logs/QuilvoRestSDK_1.log").find("TRestClient::synIvrDial"))
        << "--log-dir holds the library's log";

    Outcome scripted = runQuilvo({"demo", "--json"});
    ASSERT_EQ(0, scripted.exitCode) << describe(scripted);
    json result = parseJson(scripted);
    EXPECT_EQ(0, result.value("code", -1)) << describe(scripted);
    // The object is not const, so a missing "results" key becomes null with size 0 and fails here
    // instead of throwing. The loop below depends on there being nine entries.
    ASSERT_EQ(9u, result["results"].size()) << describe(scripted);
    std::set<std::string> calls;
    for (const json &step : result["results"]) {
        EXPECT_EQ(0, step.value("code", -1)) << step.dump();
        calls.insert(step.value("call", ""));
    }
    // The set drops repeated names. Nine results that give nine different names mean that no
    // operation ran twice in place of another.
    EXPECT_EQ(9u, calls.size()) << "each operation once";
    const json &received = result["received"];
    EXPECT_EQ(9u, received["requests"].size()) << describe(scripted);
    EXPECT_EQ(1u, received["subAccounts"].size()) << describe(scripted);
    ASSERT_EQ(1u, received["messages"].size()) << describe(scripted);
    // The literal is split before the digits because a hexadecimal escape takes every hex digit
    // that follows it: written as one literal, the 4 of 428913 would become part of the last \x
    // escape.
    EXPECT_EQ(
        "\xE9\xAA\x8C\xE8\xAF\x81\xE7\xA0\x81"
        "428913",  // 验证码
        received["messages"][0]["datas"][0].get<std::string>());
    // Nine requests came in, but one sub-account, one message and three calls make five records.
    // The other four operations are seen through their request and result alone.
    EXPECT_EQ(3u, received["calls"].size()) << describe(scripted);
}

// Keeps the nine read, write and execute bits and masks off set-user-ID, set-group-ID and sticky,
// so the result compares directly with an octal constant such as 0600u.
unsigned modeOf(const std::filesystem::path &path) {
    return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777;
}

// With nothing configured the sandbox answers, and remembers: what one
// command creates or sends the next one sees, in files only the user reads;
// reset forgets it all.
TEST(CliSandbox, RemembersBetweenCommandsUntilReset) {
    testing_support::ScopedTempDir dir;
    ASSERT_EQ(0, runQuilvo({"subaccount", "create", "east-sales"}).exitCode);
    Outcome listed = runQuilvo({"subaccount", "list", "--json"});
    ASSERT_EQ(0, listed.exitCode) << describe(listed);
    json list = parseJson(listed);
    ASSERT_EQ(1u, list["subAccounts"].size()) << describe(listed);
    EXPECT_EQ("east-sales", list["subAccounts"][0].value("friendlyName", ""));
    EXPECT_NE(std::string::npos, listed.err.find("the sandbox answers")) << describe(listed);
    ASSERT_EQ(0, runQuilvo({"sms", "13800138000", "1", "hi"}).exitCode);
    // Each run is a process of its own, so a refusal for a duplicate name can come only from state
    // the first command left on disk. The refused command must not add anything, which the count
    // of 1 further down confirms.
    EXPECT_EQ(1, runQuilvo({"subaccount", "create", "east-sales"}).exitCode) << "kept: a duplicate";

    Outcome shown = runQuilvo({"sandbox", "info", "--json"});
    ASSERT_EQ(0, shown.exitCode) << describe(shown);
    json info = parseJson(shown);
    EXPECT_EQ(1, info.value("subAccounts", -1)) << describe(shown);
    EXPECT_EQ(1, info.value("messages", -1)) << describe(shown);
    const std::filesystem::path folder = "state/quilvo/sandbox";
    // The comparison is of text, so the tool has to print the absolute path and not the relative
    // one used here.
    EXPECT_EQ(std::filesystem::absolute(folder).string(), info.value("folder", ""));
    EXPECT_NE(std::string::npos, readFile(info.value("caFile", "")).find("BEGIN CERTIFICATE"));
    EXPECT_EQ(0700u, modeOf(folder));
    for (const char *file : {"state.json", "ca.pem", "ca-key.pem", "account.json", "token"}) {
        EXPECT_EQ(0600u, modeOf(folder / file)) << file;
    }
    const std::string token = readFile((folder / "token").string());
    // The search below uses the first 16 characters of the token. With an empty token the search
    // text would be empty too, which is found in any output and would fail for a misleading
    // reason.
    ASSERT_GT(token.size(), 16u);
    // A prefix is searched for in place of the whole token, so that output showing a shortened
    // token fails as well. Both streams are joined and covered.
    EXPECT_EQ(std::string::npos, (shown.out + shown.err).find(token.substr(0, 16)));

    ASSERT_EQ(0, runQuilvo({"sandbox", "reset"}).exitCode);
    Outcome afresh = runQuilvo({"subaccount", "list", "--json"});
    EXPECT_EQ(0u, parseJson(afresh)["subAccounts"].size()) << describe(afresh);
    // Another command has run since the reset, so this reads the token the fresh sandbox works
    // with and compares it with the one read before.
    EXPECT_NE(token, readFile((folder / "token").string())) << "a new token after reset";
}

// `quilvo sandbox serve` lets another host use the sandbox with what
// `sandbox info` printed, the token read from its file.
TEST(CliSandbox, ServesOtherHostsUntilSigterm) {
    testing_support::ScopedTempDir dir;
    ASSERT_EQ(0, runQuilvo({"subaccount", "create", "kept"}).exitCode);
    std::string why;
    // Runs under the name "serve" because the runQuilvo() call below overwrites the "child" files
    // while this process is still alive.
    pid_t served = spawnQuilvo({"sandbox", "serve", "--json"}, {}, "serve", why);
    ASSERT_GT(served, 0) << why;
    // The result is kept and asserted only after the child has been stopped. A failed ASSERT
    // returns from the test at once, and here it would leave the server running.
    bool ready = waitForText("serve.err", "Stop with Ctrl-C.");
    // Read after the wait above, so that the JSON is there when the server reports itself ready.
    // Without exceptions, incomplete output gives a value that is not an object, and the client
    // step is skipped.
    json info = json::parse(readFile("serve.out"), nullptr, false);
    if (ready && info.is_object()) {
        // All settings come from the printed JSON, so a field that is missing or misnamed there
        // makes this command fail. Finding "kept" shows that the served sandbox holds what the
        // earlier command stored.
        Outcome found = runQuilvo(
            {"subaccount", "get", "kept", "--json", "--server", info.value("server", ""),
             "--ca-file", info.value("caFile", ""), "--account-sid", info.value("accountSid", ""),
             "--app-id", info.value("appId", ""), "--token-file", info.value("tokenFile", "")});
        EXPECT_EQ(0, found.exitCode) << describe(found);
        EXPECT_EQ("kept", parseJson(found).value("friendlyName", ""));
    }
    // Sent whether or not the client step ran, since collect() would otherwise wait for a server
    // that has no reason to end.
    kill(served, SIGTERM);
    Outcome stopped = collect(served, "serve");
    ASSERT_TRUE(ready) << describe(stopped);
    EXPECT_EQ(0, stopped.exitCode) << describe(stopped);
}

// The demo brings its own simulator: server settings in the environment are
// named as unused, and nothing claims that none were given. Its help and the
// simulator's show no footer about the operations' settings.
TEST(CliDemo, SaysWhatItUsesAndShowsOnlyItsOwnHelp) {
    testing_support::ScopedTempDir dir;
    // The variable gets through because it is passed as an extra one, after the inherited
    // environment has been filtered. The demo must still succeed, which shows that it did not use
    // this address for its calls.
    Outcome demo = runQuilvo({"demo", "--json"}, {"QUILVO_SERVER=https://api.example.com"});
    EXPECT_EQ(0, demo.exitCode) << describe(demo);
    EXPECT_NE(std::string::npos, demo.err.find("QUILVO_SERVER and the other server settings are "
                                               "not used"))
        << describe(demo);
    EXPECT_EQ(std::string::npos, demo.err.find("no server and no account given")) << describe(demo);
    for (const char *command : {"demo", "sim"}) {
        Outcome help = runQuilvo({command, "--help"});
        EXPECT_EQ(0, help.exitCode) << describe(help);
        EXPECT_EQ(std::string::npos, help.out.find("QUILVO_ACCOUNT_TOKEN")) << describe(help);
    }
    // The counterpart of the loop above: the footer must appear here, otherwise its absence from
    // the other two help texts would prove nothing.
    Outcome operation = runQuilvo({"account", "--help"});
    EXPECT_NE(std::string::npos, operation.out.find("QUILVO_ACCOUNT_TOKEN")) << "its footer";
}

// `quilvo sim` serves a client until SIGTERM, then stops cleanly.
TEST(CliSim, ServesInTheForegroundUntilSigterm) {
    testing_support::ScopedTempDir dir;
    // The first account ends in CRLF and an empty line follows, so the parser has to drop the
    // carriage return and skip the blank. If \r stayed in the token, the query for AC1 below would
    // be refused.
    std::ofstream("accounts.txt") << "AC1:" << kToken << "\r\n\nAC2:other\n";
    std::string why;
    // Port 0 lets the system choose a free port, so runs side by side do not collide. The port
    // chosen is read from the banner.
    pid_t sim =
        spawnQuilvo({"sim", "--port", "0", "--ca-out", "ca.pem", "--accounts-file", "accounts.txt"},
                    {}, "sim", why);
    ASSERT_GT(sim, 0) << why;
    const std::string banner = "quilvo-sim serving https://127.0.0.1:";
    bool serving = waitForText("sim.out", "Stop with Ctrl-C.");
    std::string simOut = readFile("sim.out");
    size_t at = simOut.find(banner);
    if (serving && at != std::string::npos) {
        // Takes the text between the banner and the end of its line. The banner is 37 characters
        // long, so if it starts at 0 and the line ends at 42, the length is 42 - 0 - 37 = 5, a
        // port such as 40123.
        std::string port =
            simOut.substr(at + banner.size(), simOut.find('\n', at) - at - banner.size());
        Outcome query = runQuilvo({"account", "--server", "https://127.0.0.1:" + port, "--ca-file",
                                   "ca.pem", "--account-sid", "AC1"},
                                  {std::string("QUILVO_ACCOUNT_TOKEN=") + kToken});
        EXPECT_EQ(0, query.exitCode) << describe(query);
    }
    // The simulator is stopped before anything is asserted, so a missing banner or a failed query
    // does not leave it running.
    kill(sim, SIGTERM);
    Outcome stopped = collect(sim, "sim");
    ASSERT_TRUE(serving) << describe(stopped);
    EXPECT_NE(std::string::npos, at) << describe(stopped);
    EXPECT_EQ(0, stopped.exitCode) << describe(stopped);
    // The simulator's own request line shows that the query went to this process and was answered
    // with success, which the client's exit status alone would not show.
    EXPECT_NE(std::string::npos,
              stopped.out.find("GET /2013-12-26/Accounts/AC1/AccountInfo -> 200 000000"))
        << describe(stopped);
    EXPECT_NE(std::string::npos, stopped.out.find("quilvo-sim stopped")) << describe(stopped);
}

TEST(CliSim, RefusesAPortInUseAndExitsNonZero) {
    testing_support::ScopedTempDir dir;
    // The server in the test process holds the port for the whole case, so the conflict is
    // certain. Neither side uses TLS, which keeps certificates out of a case about listening.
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

// The application ID that the simulators are configured with, shared by the fixture and the rate
// limit case. The flags sent by quilvo have to carry the same value.
constexpr char kAppId[] = "APPCLI";

// A simulator of the test's own, and the settings that point quilvo at it.
class CliServerTest : public ::testing::Test {
protected:
    // Runs after the temporary directory exists and before each test body. A fatal failure here
    // makes GoogleTest skip the body, so the cases can use m_server without checking it.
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
    // Address and port go as separate flags here, while serverEnvironment() puts the port in the
    // URL, so the suite covers both forms. The token is left out on purpose: each case supplies it
    // by environment, file or profile. Flag and value are neighbours in the list, which one batch
    // case relies on to replace the port.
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
        // The shared flags go behind the command's own arguments, so positional arguments keep
        // their places, including an empty one at the end of a row.
        command.push_back("--json");
        std::vector<std::string> flags = serverFlags();
        command.insert(command.end(), flags.begin(), flags.end());
        return runQuilvo(command, {tokenVariable()}, input);
    }
    // Passes env on unchanged. Unlike run() it adds no server settings and no token, so the caller
    // decides where each of them comes from.
    Outcome account(std::vector<std::string> extraArgs, std::vector<std::string> env) {
        std::vector<std::string> args = {"account", "--json"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        return runQuilvo(args, env);
    }

    // Declared before m_server because members are built in this order and destroyed in reverse:
    // the directory is there before the server is created and goes away after it has been
    // destroyed.
    testing_support::ScopedTempDir m_dir;
    std::unique_ptr<quilvo_sim::Server> m_server;
};

TEST_F(CliServerTest, AccountPrintsTheRecordAsJson) {
    Outcome outcome = run({"account"});
    ASSERT_EQ(0, outcome.exitCode) << describe(outcome);
    json result = parseJson(outcome);
    // The fallback values differ from the expected ones, here -1 against 0, so a field missing
    // from the JSON fails the check just as a wrong value does.
    EXPECT_EQ(0, result.value("code", -1)) << describe(outcome);
    EXPECT_EQ("\xE6\x88\x90\xE5\x8A\x9F", result.value("message", "")) << "UTF-8 code page";
    EXPECT_EQ("cli account", result.value("friendlyName", ""));
    EXPECT_EQ("2013-12-26 10:23:45", result.value("dateCreated", ""));
    EXPECT_EQ("2016-11-03 05:36:27", result.value("dateUpdated", ""));
    EXPECT_EQ(1, result.value("type", -1));
    EXPECT_EQ(1, result.value("status", -1));
    EXPECT_DOUBLE_EQ(7.25, result.value("balance", 0.0));
    EXPECT_TRUE(outcome.err.empty()) << "nothing to say on success: " << outcome.err;
    // Exactly one request, so a query that succeeds at once is neither repeated nor preceded by a
    // trial call.
    ASSERT_EQ(1u, m_server->requests().size());
    EXPECT_EQ(200, m_server->requests().front().httpStatus);
    EXPECT_EQ(std::string::npos, cliLogText().find(kToken)) << "the token reached the log";
}

TEST_F(CliServerTest, AccountAsTextIsOneAlignedBlock) {
    Outcome outcome = runQuilvo({"account", "--server", m_server->serverAddress() + ":" + port(),
                                 "--ca-file", m_server->caPemPath(), "--account-sid", "AC1"},
                                {tokenVariable()});
    ASSERT_EQ(0, outcome.exitCode) << describe(outcome);
    // Values start in one column, set by the longest label: "friendlyName: " is 14 characters, and
    // "code:" is filled up with nine spaces to reach the same width.
    EXPECT_NE(std::string::npos, outcome.out.find("code:         0\n"
                                                  "message:      \xE6\x88\x90\xE5\x8A\x9F\n"
                                                  "friendlyName: cli account\n"))
        << describe(outcome);
    EXPECT_NE(std::string::npos, outcome.out.find("balance:      7.25\n")) << describe(outcome);
}

// A failure names the call, the code, the platform's message, what the code
// means and the log that holds the details.
TEST_F(CliServerTest, RejectedTokenExplainsTheCode) {
    Outcome outcome = account(serverFlags(), {tokenVariable("not-the-token")});
    EXPECT_EQ(1, outcome.exitCode) << describe(outcome);
    json result = parseJson(outcome);
    EXPECT_EQ(111104, result.value("code", -1)) << describe(outcome);
    EXPECT_EQ("queryAccountInfo", result.value("call", ""));
    EXPECT_EQ("\xE7\xAD\xBE\xE5\x90\x8D\xE9\xAA\x8C\xE8\xAF\x81\xE5\xA4\xB1\xE8\xB4\xA5",
              result.value("message", ""));
    // The tool is expected to name the log by its full path, built from the state folder that
    // cleanEnvironment() placed in this directory.
    const std::string log = (m_dir.path() / kLogFile).string();
    EXPECT_EQ(log, result.value("log", ""));
    EXPECT_NE("", result.value("errorText", ""));
    // The expected stderr is built from the JSON on stdout, so the two accounts of the failure
    // must agree. The "?" fallback makes a missing errorText fail, where an empty fallback would
    // match the bare "111104 means: ".
    for (const std::string &expected :
         {std::string("queryAccountInfo failed with code 111104: ") + result.value("message", ""),
          "111104 means: " + result.value("errorText", std::string("?")), log}) {
        EXPECT_NE(std::string::npos, outcome.err.find(expected)) << expected << "\n"
                                                                 << describe(outcome);
    }
}

// "127.0.0.1:PORT" of fd bound to an ephemeral loopback port.
std::string boundAddress(int fd) {
    // The port stays 0 from the initialisation, which asks the kernel to pick a free one at
    // bind(). getsockname() then overwrites the structure with the real port, in network byte
    // order, hence ntohs(). The socket is bound but not yet listening.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

// A loopback port nothing listens on: it was bound and let go.
std::string refusingAddress() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    std::string address = boundAddress(fd);
    ::close(fd);
    return address;
}

// The log goes to the user's state folder whatever the working directory
// is, so a directory where nothing can be written keeps stdout one JSON
// document; --log-dir moves it.
TEST_F(CliServerTest, TheLogStaysOutOfTheWorkingDirectory) {
    std::vector<std::string> args = serverFlags();
    args.insert(args.begin(), {"account", "--json"});
    // Under /proc no ordinary file can be created, not even by root, so a log opened relative to
    // the working directory could not be written. The captured output is not affected, because its
    // files are opened before the child changes directory.
    Outcome inProc = runQuilvo(args, {tokenVariable()}, "", "/proc");
    ASSERT_EQ(0, inProc.exitCode) << describe(inProc);
    // The parser accepts nothing but white space after the document, so one stray line of log or
    // warning on stdout fails this check.
    EXPECT_TRUE(json::parse(inProc.out, nullptr, false).is_object()) << describe(inProc);
    EXPECT_NE(std::string::npos, cliLogText().find("synQueryAccountInfo")) << "logged all the same";

    // No state folder to be had: the run goes on with the log off, and says so.
    Outcome noFolder = runQuilvo(args, {tokenVariable(), "XDG_STATE_HOME=/proc/none"}, "", "/proc");
    ASSERT_EQ(0, noFolder.exitCode) << describe(noFolder);
    EXPECT_TRUE(json::parse(noFolder.out, nullptr, false).is_object()) << describe(noFolder);
    EXPECT_NE(std::string::npos, noFolder.err.find("the library's log is off"))
        << describe(noFolder);

    args.insert(args.end(), {"--log-dir", "elsewhere"});
    ASSERT_EQ(0, runQuilvo(args, {tokenVariable()}).exitCode);
    EXPECT_TRUE(std::filesystem::exists("elsewhere/QuilvoRestSDK_1.log"));
    // Looks at the top level of the directory and does not descend, so the logs inside the state
    // folder and inside "elsewhere" do not count.
    for (const auto &entry : std::filesystem::directory_iterator(".")) {
        EXPECT_NE(".log", entry.path().extension()) << entry.path();
    }
}

// A failure says why (errorDetail) and where the log is, at any log level.
TEST_F(CliServerTest, AFailureSaysWhyAndWhereTheLogIs) {
    // A port that accepts connections and never answers, and one that refuses them.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    const std::string silentUrl = "https://" + boundAddress(silent);
    // Nothing calls accept(). The kernel completes connections into the backlog by itself, so the
    // client connects, sends its TLS greeting and gets no answer until its own timeout ends the
    // call.
    ASSERT_EQ(0, listen(silent, 4));
    const std::string closedUrl = "https://" + refusingAddress();

    const std::string url = m_server->serverAddress() + ":" + port();
    struct Case {
        std::vector<std::string> args;
        const char *why;
    };
    // The first row talks to the fixture's TLS server without --ca-file, so the certificate's
    // issuer is unknown to the client. The other two fail at the connection and while waiting for
    // an answer.
    const Case cases[] = {
        {{"--server", url}, "unable to get local issuer certificate"},
        {{"--server", closedUrl}, "Connection refused"},
        {{"--server", silentUrl, "--timeout-ms", "1500"}, "timed out after 1500 ms"},
    };
    // The two ends of the accepted range for --log-level. The reason must reach stderr even when
    // the log itself records the least.
    for (const char *level : {"1", "5"}) {
        for (const Case &c : cases) {
            std::vector<std::string> args = {"account", "--account-sid", "AC1", "--log-level",
                                             level};
            args.insert(args.end(), c.args.begin(), c.args.end());
            Outcome outcome = runQuilvo(args, {tokenVariable()});
            std::string shown = testing::PrintToString(args) + "\n" + describe(outcome);
            EXPECT_EQ(1, outcome.exitCode) << shown;
            EXPECT_NE(std::string::npos, outcome.err.find(std::string("why: ") + c.why)) << shown;
            EXPECT_NE(std::string::npos, outcome.err.find("the library's log is " +
                                                          (m_dir.path() / kLogFile).string()))
                << shown;
        }
    }
    ::close(silent);
}

// The proxy comes from --proxy or the variables curl reads; no_proxy
// exempts the server, and a malformed one is the library's to refuse.
TEST_F(CliServerTest, ProxyFromTheFlagOrTheEnvironment) {
    // The proxy refuses connections, so the exit status tells whether it was used: a run that goes
    // through it fails, and one that bypasses it reaches the fixture's server and succeeds.
    const std::string deadProxy = refusingAddress();
    struct Case {
        std::vector<std::string> flags;
        std::vector<std::string> env;
        int exitCode;
        const char *stderrHas;
    };
    // The http_proxy row succeeds because the server is addressed by https. In the exempting rows
    // a list with a space after the comma and the lone "*" must both cover 127.0.0.1. An empty
    // stderrHas is found in any text, so those rows check the exit status alone.
    const Case cases[] = {
        {{}, {"https_proxy=" + deadProxy}, 1, "why: "},
        {{}, {"HTTPS_PROXY=http://" + deadProxy}, 1, "why: "},
        {{}, {"all_proxy=" + deadProxy}, 1, "why: "},
        {{}, {"http_proxy=" + deadProxy}, 0, ""},
        {{}, {"https_proxy=" + deadProxy, "no_proxy=example.com, 127.0.0.1"}, 0, ""},
        {{}, {"https_proxy=" + deadProxy, "NO_PROXY=*"}, 0, ""},
        {{"--proxy", deadProxy}, {}, 1, "why: "},
        {{"--proxy", "ftp://" + deadProxy}, {}, 1, "setProxy(\"ftp://"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = serverFlags();
        args.insert(args.begin(), "account");
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        std::vector<std::string> env = c.env;
        env.push_back(tokenVariable());
        Outcome outcome = runQuilvo(args, env);
        std::string shown = testing::PrintToString(c.env) + testing::PrintToString(c.flags) + "\n" +
                            describe(outcome);
        EXPECT_EQ(c.exitCode, outcome.exitCode) << shown;
        EXPECT_NE(std::string::npos, outcome.err.find(c.stderrHas)) << shown;
    }
}

// Exit status 2 for anything the tool refuses before a call, 1 for what the
// library refuses; every message says what was expected.
TEST_F(CliServerTest, ArgumentsAndExitStatuses) {
    // A file with nothing but a line end: it can be read, yet its first line is empty, which has
    // to be told apart from a file that does not exist.
    writeFile("empty-token.txt", "\n");
    const std::string url = m_server->serverAddress() + ":" + port();
    const std::string ca = m_server->caPemPath();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int exitCode;
        std::vector<std::string> stderrHas;
    };
    // No row gets settings it does not list. A single server setting, even the token alone, is
    // enough to keep the sandbox from answering, so such rows must end with 2 and name what is
    // still missing. The range rows use values just outside the limits, such as 65536 and 0 for a
    // port. The missing CA file gives 1 because it is the library that refuses it.
    const Case cases[] = {
        {{"account", "--account-sid", "MINE"},
         {tokenVariable()},
         2,
         {"missing --server (or QUILVO_SERVER)"}},
        {{"account", "--server", url, "--ca-file", ca},
         {},
         2,
         {"--account-sid (or QUILVO_ACCOUNT_SID)", "QUILVO_ACCOUNT_TOKEN (or --token-file)"}},
        {{"account"}, {tokenVariable()}, 2, {"--server (or QUILVO_SERVER)", "--account-sid"}},
        {{"account", "--server", url, "--ca-file", ca, "--account-sid", "AC1"},
         {},
         2,
         {"missing QUILVO_ACCOUNT_TOKEN (or --token-file)"}},
        {{"account", "--server", "127.0.0.1:" + port(), "--account-sid", "AC1"},
         {tokenVariable()},
         2,
         {"--server wants https://host[:port] or http://host[:port], not \"127.0.0.1:"}},
        {{"account", "--server", url, "--port", "1", "--account-sid", "AC1"},
         {tokenVariable()},
         2,
         {"differ"}},
        {{"account", "--port", "abc"},
         {},
         2,
         {"--port: a whole number from 1 to 65535 is expected, not \"abc\""}},
        {{"account", "--port", "65536"}, {}, 2, {"from 1 to 65535 is expected"}},
        {{"account"}, {"QUILVO_PORT=0"}, 2, {"from 1 to 65535 is expected, not \"0\""}},
        {{"account", "--log-level", "9"},
         {},
         2,
         {"--log-level: a whole number from 1 to 5 is expected, not \"9\""}},
        {{"account", "--log-level", "0"}, {}, 2, {"from 1 to 5"}},
        {{"account", "--timeout-ms", "-1"}, {}, 2, {"--timeout-ms: a whole number from 0"}},
        {{"account", "--token-file", "no-such-file"},
         serverEnvironment(),
         2,
         {"cannot read the token file no-such-file: No such file or directory"}},
        {{"account", "--token-file", "empty-token.txt"},
         serverEnvironment(),
         2,
         {"the token file empty-token.txt holds no token on its first line"}},
        {{"account", "--server", url, "--ca-file", "no-such-ca.pem", "--account-sid", "AC1"},
         {tokenVariable()},
         1,
         {"setCaFile(", "failed with code 172013", "172013 means: The CA file"}},
        {{"no-such-command"}, {}, 2, {"no-such-command"}},
        {{"subaccount", "frob"},
         {},
         2,
         {"unknown command \"quilvo subaccount frob\"; the commands of quilvo subaccount are "
          "create, list, get"}},
        {{"config", "frob"}, {}, 2, {"unknown command \"quilvo config frob\""}},
        {{"sandbox", "frob"}, {}, 2, {"unknown command \"quilvo sandbox frob\""}},
        {{}, {}, 2, {"A subcommand is required"}},
        {{"sms", "13800138000", "1", "--server", url, "--ca-file", ca, "--account-sid", "AC1"},
         {tokenVariable()},
         2,
         {"missing --app-id (or QUILVO_APP_ID)"}},
        {{"subaccount"}, {}, 2, {"A subcommand is required"}},
        {{"subaccount", "list", "--count", "0"}, {}, 2, {"--count: a whole number from 1 to 1000"}},
        {{"sms", "--concurrency", "2", "13800138000", "1"},
         {},
         2,
         {"--concurrency requires --batch"}},
        {{"sms", "--batch", "rows.csv", "13800138000"}, {}, 2, {"give no TO, TEMPLATE or DATA"}},
        {{"sms", "--batch", "no-such.csv"}, {}, 2, {"cannot read no-such.csv"}},
        {{"sms", "--batch", "rows.csv", "--resend-unknown"}, {}, 2, {"requires --journal"}},
        {{"sms", "--batch", "rows.csv", "--concurrency", "0"}, {}, 2, {"from 1 to 64"}},
        {{"account", "--retry", "11"}, {}, 2, {"from 1 to 10"}},
        {{"call", "13800138000"}, {}, 2, {"give one of them: a media file to play or a text"}},
        {{"call", "13800138000", "--media", "a.wav", "--text", "t"}, {}, 2, {"give one of them"}},
        {{"call", "13800138000", "--text", "t", "--times", "0"},
         {},
         2,
         {"--times: a whole number"}},
        {{"verify", "13800138000"}, {}, 2, {"CODE is required"}},
        {{"verify", "13800138000", "-"}, {}, 2, {"no verification code on standard input"}},
        {{"ivr"}, {}, 2, {"NUMBER is required"}},
        {{"account", "--log-level", "1", "--server", url, "--ca-file", ca, "--account-sid", "AC1"},
         {tokenVariable()},
         0,
         {}},
    };
    for (const Case &c : cases) {
        Outcome outcome = runQuilvo(c.args, c.env);
        std::string shown = testing::PrintToString(c.args) + "\n" + describe(outcome);
        EXPECT_EQ(c.exitCode, outcome.exitCode) << shown;
        for (const std::string &part : c.stderrHas) {
            EXPECT_NE(std::string::npos, outcome.err.find(part)) << part << "\n" << shown;
        }
        // The notice that the sandbox answers contains this word. A command refused for its
        // arguments must not announce that anything is going to answer it.
        if (c.exitCode == 2) {
            EXPECT_EQ(std::string::npos, outcome.err.find(" answers")) << shown;
        }
    }
    // The last row is the one that may succeed. A larger count would mean that a refused command
    // had contacted the server before it gave up.
    EXPECT_EQ(1u, m_server->requests().size()) << "only the good case reaches the server";
}

// Every sub-command's required arguments: missing, the parser refuses (2);
// given empty, the export refuses with 171300 and the tool reports that
// code (1), never success, and nothing reaches the server.
TEST_F(CliServerTest, EmptyAndMissingArgumentsOfEverySubCommand) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *stderrHas;
    };
    // The rows run with complete, valid server settings through run(), so the argument under test
    // is the one thing wrong. A missing argument stops at the parser with 2, while "" counts as
    // present for the parser and is turned down by the library.
    const Case cases[] = {
        {{"sms"}, 2, "TO is required"},
        {{"sms", "13800138000"}, 2, "TEMPLATE is required"},
        {{"sms", "", "1"}, 1, "sendTemplateSMS failed with code 171300"},
        {{"sms", "13800138000", ""}, 1, "sendTemplateSMS failed with code 171300"},
        {{"subaccount", "create"}, 2, "NAME is required"},
        {{"subaccount", "create", ""}, 1, "createSubAccount failed with code 171300"},
        {{"subaccount", "get"}, 2, "NAME is required"},
        {{"subaccount", "get", ""}, 1, "querySubAccount failed with code 171300"},
        {{"bills"}, 2, "DATE is required"},
        {{"bills", ""}, 1, "billRecords failed with code 171300"},
        {{"ivr"}, 2, "NUMBER is required"},
        {{"ivr", ""}, 1, "ivrDial failed with code 171300"},
        {{"call", "--text", "hi"}, 2, "TO is required"},
        {{"call", "", "--text", "hi"}, 1, "landingCall failed with code 171300"},
        {{"verify"}, 2, "TO is required"},
        {{"verify", "13800138000"}, 2, "CODE is required"},
        {{"verify", "", "12"}, 1, "voiceVerify failed with code 171300"},
        {{"verify", "13800138000", ""}, 1, "voiceVerify failed with code 171300"},
    };
    for (const Case &c : cases) {
        Outcome outcome = run(c.args);
        std::string shown = testing::PrintToString(c.args) + "\n" + describe(outcome);
        EXPECT_EQ(c.exitCode, outcome.exitCode) << shown;
        EXPECT_NE(std::string::npos, outcome.err.find(c.stderrHas)) << shown;
        // Rows refused by the parser made no call, so there is no result code to look for.
        if (c.exitCode != 1) continue;
        json result = parseJson(outcome);
        EXPECT_EQ(171300, result.value("code", -1)) << shown;
        EXPECT_NE(std::string::npos, outcome.err.find("171300 means: ")) << shown;
    }
    EXPECT_TRUE(m_server->requests().empty()) << "an empty argument sent a request";
}

// A profile holds the server settings, its token in a file of its own;
// --profile or QUILVO_PROFILE picks it, else "default"; flags and the
// environment override it.
TEST_F(CliServerTest, ProfilesKeepTheSettingsAndTheTokenApart) {
    const std::string url = m_server->serverAddress() + ":" + port();
    // The token arrives on standard input, so it does not appear in the command line. The line end
    // added here belongs to the input line, not to the token.
    Outcome saved =
        runQuilvo({"config", "set", "work", "--server", url, "--ca-file", m_server->caPemPath(),
                   "--account-sid", "AC1", "--app-id", kAppId, "--token-stdin"},
                  {}, std::string(kToken) + "\n");
    ASSERT_EQ(0, saved.exitCode) << describe(saved);
    // Follows from the XDG_CONFIG_HOME that cleanEnvironment() sets to the "config" folder of the
    // current directory.
    const std::filesystem::path folder = "config/quilvo";
    EXPECT_EQ(0600u, modeOf(folder / "config.json"));
    EXPECT_EQ(0600u, modeOf(folder / "work.token"));
    EXPECT_EQ(std::string::npos, readFile((folder / "config.json").string()).find(kToken));
    EXPECT_EQ(std::string(kToken) + "\n", readFile((folder / "work.token").string()));

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int exitCode;
        const char *stderrHas;
    };
    // Flags and variables must win over the profile: another account SID or a wrong token in the
    // environment makes the server refuse, and --port 1 contradicts the port in the stored URL.
    // Plain "account" still goes to the sandbox, because a profile named "default" does not exist
    // yet. The name "../x" is refused, and names do become file names, as work.token shows.
    const Case cases[] = {
        {{"account", "--profile", "work"}, {}, 0, ""},
        {{"sms", "13800138000", "1"}, {"QUILVO_PROFILE=work"}, 0, ""},
        {{"account", "--profile", "work", "--account-sid", "AC2"}, {}, 1, "code 111"},
        {{"account", "--profile", "work"}, {tokenVariable("wrong")}, 1, "code 111104"},
        {{"account", "--profile", "work", "--port", "1"}, {}, 2, "differ"},
        {{"account", "--profile", "nope"}, {}, 2, "no profile \"nope\""},
        {{"account"}, {}, 0, "the sandbox answers"},
        {{"config", "set", "../x", "--app-id", "A"}, {}, 2, "a profile name is letters"},
        {{"config", "set", "x", "--server", "ftp://x"}, {}, 2, "--server wants"},
        {{"config", "get", "work", "app-id"}, {}, 0, ""},
        {{"config", "get", "nope"}, {}, 1, "no profile \"nope\""},
    };
    for (const Case &c : cases) {
        Outcome outcome = runQuilvo(c.args, c.env);
        std::string shown = testing::PrintToString(c.args) + "\n" + describe(outcome);
        EXPECT_EQ(c.exitCode, outcome.exitCode) << shown;
        EXPECT_NE(std::string::npos, outcome.err.find(c.stderrHas)) << shown;
    }
    // The account query and the SMS under the profile are accepted; the rows with AC2 and with the
    // wrong token are refused by the server. The other rows end before a request is sent to it.
    EXPECT_EQ(4u, m_server->requests().size()) << "two accepted, two refused by the server";
    EXPECT_EQ(std::string(kAppId) + "\n", runQuilvo({"config", "get", "work", "app-id"}).out);

    ASSERT_EQ(0, runQuilvo({"config", "set", "default", "--server", url, "--ca-file",
                            m_server->caPemPath(), "--account-sid", "AC1", "--token-file",
                            (folder / "work.token").string()})
                     .exitCode);
    // The same command was answered by the sandbox in the table above. With a "default" profile
    // stored it must use that profile, without a flag or a variable.
    Outcome byDefault = runQuilvo({"account", "--json"});
    EXPECT_EQ(0, byDefault.exitCode) << describe(byDefault);
    EXPECT_EQ(std::string::npos, byDefault.err.find("sandbox")) << describe(byDefault);
    Outcome listed = runQuilvo({"config", "list"});
    // The default profile is listed with a star and the other with a space in its place, each
    // followed by the URL it stores.
    EXPECT_NE(std::string::npos, listed.out.find("* default  " + url)) << describe(listed);
    EXPECT_NE(std::string::npos, listed.out.find("  work  " + url)) << describe(listed);

    ASSERT_EQ(0, runQuilvo({"config", "remove", "work"}).exitCode);
    // Removing a profile must take its token file along, otherwise the secret would outlive the
    // settings it belongs to.
    EXPECT_FALSE(std::filesystem::exists(folder / "work.token"));
    EXPECT_EQ(2, runQuilvo({"account", "--profile", "work"}).exitCode);
}

TEST(CliVersion, NamesTheToolAndTheLibrary) {
    testing_support::ScopedTempDir dir;
    Outcome outcome = runQuilvo({"--version"});
    EXPECT_EQ(0, outcome.exitCode) << describe(outcome);
    const std::string version = std::to_string(QUILVO_VERSION_MAJOR) + "." +
                                std::to_string(QUILVO_VERSION_MINOR) + "." +
                                std::to_string(QUILVO_VERSION_PATCH);
    // Compares the whole of stdout, so an additional line fails. The numbers come from the SDK
    // header this test is built with, and tool and library must both report them.
    EXPECT_EQ("quilvo " + version + "\nlibQuilvoRestSDK " + version + "\n", outcome.out);
}

// A batch file of `count` rows to 1390000000n, template 1, one data text.
void writeBatch(const std::string &path, int count) {
    std::ofstream out(path, std::ios::binary);
    out << "to,templateId,code\r\n";
    // The first number is a long long because 13900000000 does not fit in 32 bits. Row 0 reads
    // "13900000000,1,0" and row 19 "13900000019,1,19", so each row has its own recipient and a
    // repeated send can be seen per number.
    for (int i = 0; i < count; ++i) out << 13900000000LL + i << ",1," << i << "\r\n";
}

// How many messages each recipient got.
std::map<std::string, int> perRecipient(const quilvo_sim::Server &server) {
    // A recipient that got nothing has no entry. The size of the map is therefore the number of
    // recipients reached, and a count above 1 means a row was sent more than once.
    std::map<std::string, int> counts;
    for (const auto &message : server.messages()) ++counts[message.to];
    return counts;
}

// A journal reduced to the latest state of each key, with the number of valid lines beside it. A
// row that was sent and accepted adds two lines but has one entry in last.
struct JournalView {
    std::map<std::string, std::string> last;  // key -> last state
    size_t lines = 0;
};

// Can be called while the child is still writing: a last line caught half written does not parse
// and is skipped until a later read. A journal that does not exist yet gives an empty view with 0
// lines, which keeps the polling loops waiting.
JournalView readJournal(const std::string &path) {
    JournalView view;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        json entry = json::parse(line, nullptr, false);
        if (!entry.is_object()) continue;
        ++view.lines;
        // Lines are read in file order and a later one overwrites the earlier, so "sending"
        // followed by "accepted" leaves "accepted". A key that still says "sending" has no
        // recorded result.
        view.last[entry.value("key", "")] = entry.value("state", "");
    }
    return view;
}

// Counts keys by their latest state, not lines. For "sending" that is the number of rows whose
// outcome the journal does not know.
size_t countOf(const JournalView &view, const std::string &state) {
    size_t n = 0;
    for (const auto &entry : view.last) n += entry.second == state;
    return n;
}

TEST_F(CliServerTest, BatchOfTenThousandReachesEachRecipientOnce) {
    writeBatch("rows.csv", 10000);
    Outcome outcome =
        run({"sms", "--batch", "rows.csv", "--concurrency", "8", "--journal", "journal.jsonl"});
    ASSERT_EQ(0, outcome.exitCode) << describe(outcome);
    json summary = parseJson(outcome);
    EXPECT_EQ(10000, summary.value("accepted", -1)) << describe(outcome);
    std::map<std::string, int> counts = perRecipient(*m_server);
    EXPECT_EQ(10000u, counts.size());
    for (const auto &[to, count] : counts) EXPECT_EQ(1, count) << to;
    JournalView journal = readJournal("journal.jsonl");
    // Two lines for each of the 10000 rows. The first is written ahead of the send, so that an
    // interrupted run can tell which rows may have gone out.
    EXPECT_EQ(20000u, journal.lines) << "an entry before each send and one with its result";
    EXPECT_EQ(10000u, countOf(journal, "accepted"));
    EXPECT_EQ(0600u, modeOf("journal.jsonl"));

    Outcome again = run({"sms", "--batch", "rows.csv", "--journal", "journal.jsonl"});
    EXPECT_EQ(0, again.exitCode) << describe(again);
    EXPECT_EQ(10000, parseJson(again).value("alreadyAccepted", -1)) << describe(again);
    // The simulator has recorded messages from both runs, so a total unchanged at 10000 shows that
    // the second run sent none.
    EXPECT_EQ(10000u, m_server->messages().size()) << "a rerun sends nothing accepted";
}

// Nothing reaches a server that is down: every row is failed, none unknown,
// and the corrected rerun sends them all, each once.
TEST_F(CliServerTest, BatchAgainstAServerThatIsDownFailsEveryRowAndTheRerunSendsThem) {
    writeBatch("rows.csv", 20);
    int closedPort = 0;
    {
        // This server lives just for the block. Once it is destroyed nothing listens on its port,
        // and connections to it are refused.
        quilvo_sim::Options options;
        options.tls = false;
        quilvo_sim::Server gone(options);
        ASSERT_TRUE(gone.start()) << gone.error();
        closedPort = gone.port();
    }
    std::vector<std::string> args = {"sms", "--batch", "rows.csv", "--journal", "journal.jsonl",
                                     "--json"};
    std::vector<std::string> down = args;
    // The copied flags are then corrected in place: the element after "--port" is replaced by the
    // closed port. That works as long as serverFlags() keeps the flag and its value as two
    // neighbouring elements.
    for (const std::string &flag : serverFlags()) down.push_back(flag);
    *(std::find(down.begin(), down.end(), "--port") + 1) = std::to_string(closedPort);
    Outcome failed = runQuilvo(down, {tokenVariable()});
    EXPECT_EQ(1, failed.exitCode) << describe(failed);
    json summary = parseJson(failed);
    EXPECT_EQ(20, summary.value("failed", -1)) << describe(failed);
    // A refused connection proves that no message went out, so these rows are failed and not
    // unknown. The difference matters for the rerun, which sends failed rows again without
    // --resend-unknown.
    EXPECT_EQ(0, summary.value("unknown", -1)) << describe(failed);
    EXPECT_EQ(20u, countOf(readJournal("journal.jsonl"), "failed"));

    // Uses the same journal but the fixture's real port. run() adds a second --json to the one
    // already in args, and the tool accepts the repetition.
    Outcome rerun = run(args);
    EXPECT_EQ(0, rerun.exitCode) << describe(rerun);
    EXPECT_EQ(20, parseJson(rerun).value("accepted", -1)) << describe(rerun);
    std::map<std::string, int> counts = perRecipient(*m_server);
    EXPECT_EQ(20u, counts.size());
    for (const auto &[to, count] : counts) EXPECT_EQ(1, count) << to;
}

// Sent faster than the platform takes them, the rows meet 429s and the batch
// slows down to the limit: every row accepted once, none failed.
TEST(CliRateLimit, BatchAboveTheLimitSlowsDownWithoutAFailedRow) {
    testing_support::ScopedTempDir dir;
    quilvo_sim::Options options;
    options.tls = false;
    options.accounts.push_back({"AC1", kToken});
    options.appIds.push_back(kAppId);
    // The batch below asks for a rate of 200 against this limit of 20, so 60 rows are enough to
    // meet refusals.
    options.rateLimit = 20;
    quilvo_sim::Server server(options);
    ASSERT_TRUE(server.start()) << server.error();
    writeBatch("rows.csv", 60);
    Outcome outcome = runQuilvo(
        {"sms", "--batch", "rows.csv", "--rate", "200", "--concurrency", "4", "--json",
         "--server", server.serverAddress(), "--port", std::to_string(server.port()),
         "--account-sid", "AC1", "--app-id", kAppId},
        {std::string("QUILVO_ACCOUNT_TOKEN=") + kToken});
    EXPECT_EQ(0, outcome.exitCode) << describe(outcome);
    json summary = parseJson(outcome);
    EXPECT_EQ(60, summary.value("accepted", -1)) << describe(outcome);
    EXPECT_EQ(0, summary.value("failed", -1));
    EXPECT_EQ(0, summary.value("unknown", -1));
    std::map<std::string, int> counts = perRecipient(server);
    EXPECT_EQ(60u, counts.size());
    for (const auto &[to, count] : counts) EXPECT_EQ(1, count) << to;
    size_t refused = 0;
    for (const auto &request : server.requests()) refused += request.httpStatus == 429;
    // Without at least one 429 the batch would not have met the limit, and the checks above would
    // pass without showing that it can slow down.
    EXPECT_GT(refused, 0u) << "the rate was above the limit";
}

// Killed halfway, a run leaves its journal; the next run sends what was not
// accepted, holds back what was in flight, and sends that only when asked.
TEST_F(CliServerTest, BatchKilledHalfwayResumesWithoutSendingAnAcceptedRowTwice) {
    constexpr int kRows = 2000;
    writeBatch("rows.csv", kRows);
    std::vector<std::string> args = {"sms",    "--batch", "rows.csv",  "--concurrency", "8",
                                     "--rate", "400",     "--journal", "journal.jsonl", "--json"};
    std::vector<std::string> flags = serverFlags();
    args.insert(args.end(), flags.begin(), flags.end());
    std::string why;
    pid_t first = spawnQuilvo(args, {tokenVariable()}, "first", why);
    ASSERT_GT(first, 0) << why;
    auto deadline = std::chrono::steady_clock::now() + kChildTimeout;
    // A finished row writes two lines, so 2000 lines stand for about 1000 of the 2000 rows. The
    // rate given to the batch keeps it slow enough to be caught at that point.
    while (readJournal("journal.jsonl").lines < kRows &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollInterval);
    }
    // SIGKILL cannot be handled, so the tool gets no chance to finish calls or tidy its journal.
    // What the journal holds now is what the next run has to work with.
    kill(first, SIGKILL);
    // Reaps the child before the journal is read for the counts, so nothing can be added to it
    // afterwards. The outcome is not used, since a killed child has none to check.
    collect(first, "first");
    JournalView killed = readJournal("journal.jsonl");
    const size_t accepted = countOf(killed, "accepted");
    const size_t inFlight = countOf(killed, "sending");
    // Together the two bounds make sure that the kill fell in the middle of the batch; otherwise
    // the resumed run would have nothing to skip or nothing left to send.
    ASSERT_GT(accepted, 0u);
    ASSERT_LT(accepted, static_cast<size_t>(kRows)) << "killed before the end";

    Outcome resumed = runQuilvo(args, {tokenVariable()});
    json summary = parseJson(resumed);
    EXPECT_EQ(static_cast<int>(accepted), summary.value("alreadyAccepted", -1))
        << describe(resumed);
    EXPECT_EQ(static_cast<int>(inFlight), summary.value("heldUnknown", -1)) << describe(resumed);
    // Rows held back leave the batch incomplete, which is exit status 1. If the kill happened to
    // catch no row in flight, the resumed run completes and must end with 0.
    EXPECT_EQ(inFlight == 0 ? 0 : 1, resumed.exitCode) << describe(resumed);
    std::map<std::string, int> counts = perRecipient(*m_server);
    for (const auto &[to, count] : counts) EXPECT_EQ(1, count) << to << " sent twice";
    // The rows in flight at the kill may or may not have arrived.
    EXPECT_GE(counts.size(), static_cast<size_t>(kRows) - inFlight);

    args.push_back("--resend-unknown");
    Outcome finished = runQuilvo(args, {tokenVariable()});
    EXPECT_EQ(0, finished.exitCode) << describe(finished);
    counts = perRecipient(*m_server);
    EXPECT_EQ(static_cast<size_t>(kRows), counts.size());
    size_t twice = 0;
    for (const auto &[to, count] : counts) twice += count > 1;
    // Resending a held row repeats the message if the first attempt had arrived. The number of
    // such repeats can be at most the number of rows that were in flight.
    EXPECT_LE(twice, inFlight) << "only a row in flight at the kill may have gone twice";
}

// Ctrl-C lets the calls in flight finish: every entry before a send has its
// result, and the summary says what was left.
TEST_F(CliServerTest, BatchInterruptedFinishesTheCallsInFlight) {
    writeBatch("rows.csv", 400);
    std::vector<std::string> args = {"sms", "--batch",   "rows.csv",      "--rate",
                                     "100", "--journal", "journal.jsonl", "--json"};
    std::vector<std::string> flags = serverFlags();
    args.insert(args.end(), flags.begin(), flags.end());
    std::string why;
    pid_t batch = spawnQuilvo(args, {tokenVariable()}, "batch", why);
    ASSERT_GT(batch, 0) << why;
    auto deadline = std::chrono::steady_clock::now() + kChildTimeout;
    // Forty lines are about 20 rows out of 400, so the interrupt comes while most of the batch is
    // still waiting and notSent has to be above 0.
    while (readJournal("journal.jsonl").lines < 40 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollInterval);
    }
    kill(batch, SIGINT);
    Outcome stopped = collect(batch, "batch");
    EXPECT_EQ(1, stopped.exitCode) << describe(stopped);
    json summary = parseJson(stopped);
    EXPECT_TRUE(summary.value("stopped", false)) << describe(stopped);
    EXPECT_GT(summary.value("notSent", 0), 0) << describe(stopped);
    JournalView journal = readJournal("journal.jsonl");
    EXPECT_EQ(0u, countOf(journal, "sending")) << "a send without its result";
    // Each message the simulator took must be recorded as accepted and the other way round. A
    // difference would mean a result lost during the stop, and a later run would judge that row
    // wrongly.
    EXPECT_EQ(m_server->messages().size(), countOf(journal, "accepted"));
    EXPECT_NE(std::string::npos, stopped.err.find("stopping after the calls in flight"));
}

// A malformed row is reported with its line and skipped; quoted fields keep
// their commas, quotes and line breaks.
TEST_F(CliServerTest, BatchReportsMalformedRowsAndSendsTheRest) {
    writeFile("rows.csv",
              "to,templateId,data\n"
              "13800000001,1,\"a, \"\"quoted\"\"\nline\",plain\n"
              "13800000002\n"
              "13800000003,1,\xFF\xFE\n"
              "\n"
              "13800000004,1\r\n"
              "13800000005,1,\"never closed\n");
    Outcome outcome = run({"sms", "--batch", "rows.csv"});
    EXPECT_EQ(1, outcome.exitCode) << describe(outcome);
    for (const char *expected :
         {"line 4 skipped: too few columns: 1", "line 5 skipped: not valid UTF-8",
          "line 8 skipped: a quoted field is not closed", "2/2 sent"}) {
        EXPECT_NE(std::string::npos, outcome.err.find(expected)) << expected << "\n"
                                                                 << describe(outcome);
    }
    json summary = parseJson(outcome);
    EXPECT_EQ(2, summary.value("accepted", -1));
    EXPECT_EQ(3, summary.value("malformed", -1));
    ASSERT_EQ(2u, m_server->messages().size());
    const auto messages = m_server->messages();
    for (const auto &message : messages) {
        // Picks the row by its recipient, so the check does not depend on the order in which the
        // two messages arrived.
        if (message.to != "13800000001") continue;
        ASSERT_TRUE(message.datas.has_value());
        // A doubled quote inside a quoted field stands for one quote, and the comma and the line
        // break stay part of the value.
        EXPECT_EQ((std::vector<std::string>{"a, \"quoted\"\nline", "plain"}), *message.datas);
    }
}

// The verification code comes from argv or, kept off argv, from standard
// input with "-"; either way it reaches the platform and nothing else.
TEST_F(CliServerTest, VerificationCodeFromArgvOrStandardInput) {
    const std::string typed = "428913";
    Outcome direct = run({"verify", "13800138000", typed});
    ASSERT_EQ(0, direct.exitCode) << describe(direct);
    ASSERT_EQ(1u, m_server->calls().size());
    EXPECT_EQ(typed, m_server->calls().front().verifyCode);
    EXPECT_EQ(std::string::npos, direct.out.find(typed)) << describe(direct);

    const std::string code = "735194";
    // The carriage return and the second line are there to be dropped. If either were taken in,
    // the code recorded by the simulator would differ from the six digits.
    Outcome sent = run({"verify", "13800138000", "-"}, code + "\r\nnot read\n");
    ASSERT_EQ(0, sent.exitCode) << describe(sent);
    json result = parseJson(sent);
    ASSERT_EQ(2u, m_server->calls().size());
    EXPECT_EQ(code, m_server->calls().back().verifyCode) << "one line, without its line end";
    EXPECT_EQ(m_server->calls().back().callSid, result.value("callSid", ""));
    // Read once after both runs. They share one log, so a single search for each code covers the
    // argument and the standard input form.
    const std::string log = cliLogText();
    EXPECT_EQ(std::string::npos, log.find(typed)) << "the code reached the log";
    EXPECT_EQ(std::string::npos, log.find(code)) << "the code reached the log";
    EXPECT_EQ(std::string::npos, sent.out.find(code)) << describe(sent);
}

TEST_F(CliServerTest, SubAccountsCreatedListedAndFound) {
    const std::string name = "\xE5\x8D\x8E\xE4\xB8\x9C\xE9\x94\x80\xE5\x94\xAE";  // 华东销售
    Outcome created = run({"subaccount", "create", name});
    ASSERT_EQ(0, created.exitCode) << describe(created);
    json sub = parseJson(created);
    ASSERT_EQ(1u, m_server->subAccounts().size());
    // A copy, because another sub-account is created further down while the values of this one are
    // still being compared.
    const quilvo_sim::SubAccount kept = m_server->subAccounts().front();
    EXPECT_EQ(name, kept.friendlyName) << "sent in UTF-8 as the terminal gave it";
    for (const char *field : {"subAccountSid", "subToken", "voipAccount", "voipPwd"}) {
        EXPECT_NE("", sub.value(field, "")) << field << "\n" << describe(created);
    }
    EXPECT_EQ(kept.subAccountSid, sub.value("subAccountSid", ""));
    EXPECT_EQ(name, sub.value("friendlyName", ""));

    Outcome found = run({"subaccount", "get", name});
    ASSERT_EQ(0, found.exitCode) << describe(found);
    EXPECT_EQ(kept.subAccountSid, parseJson(found).value("subAccountSid", ""));

    ASSERT_EQ(0, run({"subaccount", "create", "second"}).exitCode);
    // Two sub-accounts exist by now, so a page of one must hold the first of them and leave out
    // "second".
    Outcome listed = run({"subaccount", "list", "--start", "0", "--count", "1"});
    ASSERT_EQ(0, listed.exitCode) << describe(listed);
    json list = parseJson(listed);
    EXPECT_EQ(1, list.value("count", -1)) << "a page of one: " << describe(listed);
    ASSERT_EQ(1u, list["subAccounts"].size()) << describe(listed);
    EXPECT_EQ(name, list["subAccounts"][0].value("friendlyName", ""));
    EXPECT_EQ(kept.subAccountSid, list["subAccounts"][0].value("subAccountSid", ""));

    Outcome text = runQuilvo(
        {"subaccount", "list", "--start", "1", "--server", m_server->serverAddress() + ":" + port(),
         "--ca-file", m_server->caPemPath(), "--account-sid", "AC1", "--app-id", kAppId},
        {tokenVariable()});
    ASSERT_EQ(0, text.exitCode) << describe(text);
    // Starting at 1 skips the first sub-account. The index in the text counts within the page, so
    // the second one is shown as [0].
    EXPECT_NE(std::string::npos, text.out.find("subAccounts: 1\n  [0]\n    subAccountSid: " +
                                               m_server->subAccounts().back().subAccountSid + "\n"))
        << describe(text);

    Outcome missing = run({"subaccount", "get", "nobody"});
    EXPECT_EQ(1, missing.exitCode) << describe(missing);
    EXPECT_EQ(111122, parseJson(missing).value("code", -1)) << describe(missing);
}

TEST_F(CliServerTest, BillRecordsGiveTheAddressAndToken) {
    Outcome outcome = run({"bills", "20261220", "--keywords", "sms"});
    ASSERT_EQ(0, outcome.exitCode) << describe(outcome);
    json result = parseJson(outcome);
    EXPECT_NE(std::string::npos, result.value("downurl", "").find("20261220")) << describe(outcome);
    EXPECT_NE("", result.value("token", ""));
    ASSERT_FALSE(m_server->requests().empty());
    // Checks the XML body the simulator received, since the printed result does not show whether
    // the optional keywords were sent.
    EXPECT_NE(std::string::npos, m_server->requests().back().body.find("<keywords>sms</keywords>"));
}

// Every argument and optional setting of the messaging sub-commands arrives
// at the simulator as given; a setting left out is not sent at all.
TEST_F(CliServerTest, MessagingArgumentsReachTheSimulator) {
    using Settings = std::map<std::string, std::string>;
    const std::string chinese = "\xE6\x82\xA8\xE5\xA5\xBD";  // 您好
    struct Case {
        std::vector<std::string> args;
        const char *operation;
        Settings settings;
    };
    // The settings must match exactly, so one that was not asked for fails just like one that is
    // missing. The row with welcome.wav gives no --times, yet playTimes 1 is expected; its empty
    // --user-data is sent as an empty value, unlike an option left out. The plain ivr row expects
    // record to be sent as false.
    const Case cases[] = {
        {{"call",          "13800138000",
          "--text",        chinese,
          "--times",       "3",
          "--display-num", "400",
          "--resp-url",    "https://example.com/r",
          "--user-data",   "u",
          "--txt-speed",   "50",
          "--txt-volume",  "2",
          "--txt-pitch",   "1",
          "--txt-bgsound", "3",
          "--play-mode",   "0"},
         "Calls/LandingCalls",
         {{"mediaTxt", chinese},
          {"playTimes", "3"},
          {"displayNum", "400"},
          {"respUrl", "https://example.com/r"},
          {"userData", "u"},
          {"txtSpeed", "50"},
          {"txtVolume", "2"},
          {"txtPitch", "1"},
          {"txtBgsound", "3"},
          {"playMode", "0"}}},
        {{"call", "13800138000", "--media", "welcome.wav", "--user-data", ""},
         "Calls/LandingCalls",
         {{"mediaName", "welcome.wav"}, {"playTimes", "1"}, {"userData", ""}}},
        {{"ivr", "13800138000", "--userdata", chinese, "--record", "--disnumber", "400"},
         "ivr/dial",
         {{"userdata", chinese}, {"record", "true"}, {"disnumber", "400"}}},
        {{"ivr", "13800138000"}, "ivr/dial", {{"record", "false"}}},
    };
    for (const Case &c : cases) {
        Outcome outcome = run(c.args);
        std::string shown = testing::PrintToString(c.args) + "\n" + describe(outcome);
        ASSERT_EQ(0, outcome.exitCode) << shown;
        ASSERT_FALSE(m_server->calls().empty()) << shown;
        // Each command of the table makes one call, so the last record is the one this run
        // produced. The asserts before it stop the test if there is no such record.
        const quilvo_sim::RecordedCall call = m_server->calls().back();
        EXPECT_EQ(c.operation, call.operation) << shown;
        EXPECT_EQ("13800138000", call.to) << shown;
        Settings sent = call.settings;
        // The application ID comes from the shared flags and is not part of a row's expectation.
        // Its name is recorded in two spellings, and erasing a key that is absent does nothing.
        sent.erase("appId");
        sent.erase("Appid");
        EXPECT_EQ(c.settings, sent) << shown;
        EXPECT_EQ(call.callSid, parseJson(outcome).value("callSid", "")) << shown;
    }

    Outcome verify = run({"verify", "13800138000", "-", "--times", "2", "--display-num", "400",
                          "--resp-url", "https://example.com/v", "--lang", "zh", "--welcome-prompt",
                          "w.wav", "--play-verify-code", "1", "--max-call-time", "60"},
                         "4821\n");
    ASSERT_EQ(0, verify.exitCode) << describe(verify);
    const quilvo_sim::RecordedCall call = m_server->calls().back();
    EXPECT_EQ("Calls/VoiceVerify", call.operation);
    EXPECT_EQ("4821", call.verifyCode);
    Settings sent = call.settings;
    sent.erase("appId");
    EXPECT_EQ((Settings{{"playTimes", "2"},
                        {"displayNum", "400"},
                        {"respUrl", "https://example.com/v"},
                        {"lang", "zh"},
                        {"welcomePrompt", "w.wav"},
                        {"maxCallTime", "60"}}),
              sent)
        << "playVerifyCode is accepted and not sent";
}

TEST_F(CliServerTest, TemplateSmsWithAndWithoutData) {
    const std::string data =
        "\xE9\xAA\x8C\xE8\xAF\x81\xE7\xA0\x81"
        "428913";  // 验证码428913
    Outcome sent = run({"sms", "13800138000", "1", data, "5"});
    ASSERT_EQ(0, sent.exitCode) << describe(sent);
    ASSERT_EQ(1u, m_server->messages().size());
    quilvo_sim::RecordedMessage message = m_server->messages().back();
    EXPECT_EQ("1", message.templateId);
    ASSERT_TRUE(message.datas.has_value());
    EXPECT_EQ((std::vector<std::string>{data, "5"}), *message.datas);
    EXPECT_EQ(message.smsMessageSid, parseJson(sent).value("smsMessageSid", ""));

    ASSERT_EQ(0, run({"sms", "13800138000", "1"}).exitCode);
    // The field is optional, so a request without data differs from one with an empty list, and
    // the former is what must be sent.
    EXPECT_FALSE(m_server->messages().back().datas.has_value()) << "no DATA sends no datas";

    // Template 999 is refused by the simulator and not by the tool, so the exit status is 1 and
    // the platform's code has to be passed on.
    Outcome unknown = run({"sms", "13800138000", "999"});
    EXPECT_EQ(1, unknown.exitCode) << describe(unknown);
    EXPECT_EQ(111120, parseJson(unknown).value("code", -1)) << describe(unknown);
    EXPECT_NE(std::string::npos, unknown.err.find("sendTemplateSMS failed with code 111120"))
        << describe(unknown);
}

TEST_F(CliServerTest, TokenFlagsAreRefusedWithoutRepeatingTheToken) {
    // The third spelling joins flag and value in one argument, the others give the value
    // separately. In each form the message must point to the environment variable without quoting
    // what was typed.
    for (const std::string flag : {"--token", "--account-token", "--token="}) {
        std::vector<std::string> args = serverFlags();
        if (flag.back() == '=') {
            args.push_back(flag + kToken);
        } else {
            args.insert(args.end(), {flag, kToken});
        }
        // The environment is empty as well, so the refused flag is the sole place where the token
        // appears in the run.
        Outcome outcome = account(args, {});
        EXPECT_EQ(2, outcome.exitCode) << flag << "\n" << describe(outcome);
        EXPECT_NE(std::string::npos, outcome.err.find("QUILVO_ACCOUNT_TOKEN")) << describe(outcome);
        EXPECT_EQ(std::string::npos, outcome.err.find(kToken)) << describe(outcome);
        EXPECT_TRUE(outcome.out.empty()) << describe(outcome);
    }
    EXPECT_TRUE(m_server->requests().empty()) << "nothing may be sent with a refused flag";
}

TEST_F(CliServerTest, TokenFileGivesItsFirstLine) {
    struct Case {
        const char *before, *after;  // around the token in the file
        int exitCode;
        int code;
    };
    // A line end, a CRLF with a second line behind it, and no line end at all must all give the
    // same token. The last row puts an "x" in front, and the server's refusal shows that the
    // content of the file is really what is sent.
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
        // A wrong token is put in the environment on purpose: the rows that succeed can do so only
        // with the token from the file.
        env.push_back(tokenVariable("from-the-environment"));
        Outcome outcome = account({"--token-file", "token.txt"}, env);
        EXPECT_EQ(c.exitCode, outcome.exitCode) << c.before << "|" << c.after << "\n"
                                                << describe(outcome);
        EXPECT_EQ(c.code, parseJson(outcome).value("code", -1)) << describe(outcome);
    }
}

}  // namespace
