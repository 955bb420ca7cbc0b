// quilvo sms --batch never sends a row twice, and no input the tool cannot
// use passes in silence: two runs on one journal, the same rows saved in
// another form, files that are no batch, journals of another shape, values
// in config.json, secrets others may read.
#include <sys/stat.h>

#include "CliHarness.h"
#include "support/ScriptedServer.h"

namespace {

using namespace cli_harness;
using nlohmann::json;

// Two runs on one journal: the second is refused at once, naming the first
// run's pid, and no recipient gets two messages.
TEST_F(CliServerTest, BatchJournalIsLockedForTheRun) {
    writeBatch("rows.csv", 300);
    const std::vector<std::string> args = {"sms",    "--batch", "rows.csv",  "--concurrency", "2",
                                           "--rate", "50",      "--journal", "journal.jsonl"};
    pid_t first = spawn(args, "first");
    ASSERT_GT(first, 0);
    waitForJournal("journal.jsonl", 4);
    Outcome second = run(args);
    kill(first, SIGINT);
    Outcome firstOutcome = collect(first, "first");
    EXPECT_EQ(1, second.exitCode) << describe(second);
    EXPECT_NE(std::string::npos,
              second.err.find("the journal journal.jsonl is in use by another run (pid " +
                              std::to_string(first) + ")"))
        << describe(second);
    EXPECT_TRUE(parseJson(firstOutcome).value("stopped", false)) << describe(firstOutcome);
    for (const auto &[to, count] : perRecipient(*m_server)) EXPECT_EQ(1, count) << to;
    EXPECT_EQ(m_server->messages().size(), countOf(readJournal("journal.jsonl"), "accepted"));
}

// A reply that came after the request was forwarded (a gateway's 504) may
// follow a message the platform sent: the row is unknown and the rerun
// holds it back. What the platform itself refused is failed and sent again
// (429 and 503 with Retry-After come back within the run: the retries'
// own tests hold those).
TEST_F(CliServerTest, BatchResendsOnlyWhatCannotHaveBeenSent) {
    using testing_support::Script;
    using testing_support::ScriptedServer;
    constexpr int kRows = 20;
    writeBatch("rows.csv", kRows);
    const std::string refused =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><statusCode>160038</statusCode>"
        "<statusMsg>refused</statusMsg></Response>";
    struct Case {
        std::string reply;
        const char *state;
        bool resent;
    };
    const Case cases[] = {
        {"HTTP/1.1 504 Gateway Timeout\r\nContent-Length: 0\r\n\r\n", "unknown", false},
        {"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", "unknown", false},
        {"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n", "unknown", false},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: " +
             std::to_string(refused.size()) + "\r\n\r\n" + refused,
         "failed", true},
    };
    for (const Case &c : cases) {
        std::filesystem::remove("journal.jsonl");
        ScriptedServer proxy(Script().send(c.reply));
        const std::vector<std::string> args = {"sms",
                                               "--batch",
                                               "rows.csv",
                                               "--journal",
                                               "journal.jsonl",
                                               "--concurrency",
                                               "1",
                                               "--json",
                                               "--server",
                                               "http://platform.test:8883",
                                               "--proxy",
                                               "http://127.0.0.1:" + std::to_string(proxy.port()),
                                               "--account-sid",
                                               "AC1",
                                               "--app-id",
                                               kAppId};
        Outcome first = runQuilvo(args, {tokenVariable()});
        const std::string shown = c.reply + "\n" + describe(first);
        EXPECT_EQ(1, first.exitCode) << shown;
        ASSERT_EQ(kRows, proxy.connections()) << shown;
        JournalView journal = readJournal("journal.jsonl");
        EXPECT_EQ(static_cast<size_t>(kRows), countOf(journal, c.state)) << shown;
        Outcome rerun = runQuilvo(args, {tokenVariable()});
        EXPECT_EQ(c.resent ? 2 * kRows : kRows, proxy.connections()) << c.reply << describe(rerun);
        EXPECT_EQ(c.resent ? 0 : kRows, parseJson(rerun).value("heldUnknown", -1))
            << describe(rerun);
    }
}

// A row is its parsed fields and their occurrence: the same rows saved with
// every field quoted and CRLF line ends are the same rows, and a journal of
// the earlier version, keyed by the raw text, still holds its rows back.
TEST_F(CliServerTest, BatchRowIsItsFieldsWhateverTheQuotingOrLineEnds) {
    writeFile("rows.csv",
              "to,templateId,code\n13900000001,1,a\n13900000002,1,b\n13900000001,1,a\n");
    Outcome first = run({"sms", "--batch", "rows.csv", "--journal", "journal.jsonl"});
    ASSERT_EQ(0, first.exitCode) << describe(first);
    ASSERT_EQ(3u, m_server->messages().size());

    writeFile("rows.csv",
              "\"to\",\"templateId\",\"code\"\r\n\"13900000001\",\"1\",\"a\"\r\n"
              "\"13900000002\",\"1\",\"b\"\r\n\"13900000001\",\"1\",\"a\"\r\n");
    Outcome again = run({"sms", "--batch", "rows.csv", "--journal", "journal.jsonl"});
    EXPECT_EQ(0, again.exitCode) << describe(again);
    EXPECT_EQ(3, parseJson(again).value("alreadyAccepted", -1)) << describe(again);
    EXPECT_EQ(3u, m_server->messages().size()) << "the rows were sent again";

    // The earlier version's journal, its keys the FNV-1a of the raw text
    // and its occurrence: the second "13900000001,1,a" accepted, the
    // "13900000002,1,b" in flight.
    writeFile("old.jsonl",
              "{\"key\":\"64e63ddc75605677#2\",\"line\":4,\"state\":\"accepted\",\"code\":0}\n"
              "{\"key\":\"4310f4cd3ab8f29f#1\",\"line\":3,\"state\":\"sending\"}\n");
    writeFile("rows.csv",
              "to,templateId,code\n13900000001,1,a\n13900000002,1,b\n13900000001,1,a\n");
    Outcome old = run({"sms", "--batch", "rows.csv", "--journal", "old.jsonl"});
    json summary = parseJson(old);
    EXPECT_EQ(1, summary.value("alreadyAccepted", -1)) << describe(old);
    EXPECT_EQ(1, summary.value("heldUnknown", -1)) << describe(old);
    EXPECT_EQ(1, summary.value("accepted", -1)) << describe(old);
    EXPECT_EQ(4u, m_server->messages().size());
}

// A file that is no batch at all, and a journal of another shape, end the
// run with status 1 and the line at fault, before anything is sent.
TEST_F(CliServerTest, BatchInputThatCannotBeUsedStopsBeforeSending) {
    std::filesystem::create_directory("folder.csv");
    struct Case {
        std::string file;
        std::string content;  // of the batch file, unless a journal is given
        std::string journal;
        std::string expected;
    };
    const std::string rows = "to,templateId\n13900000001,1\n";
    const Case cases[] = {
        {"empty.csv", "", "", "empty.csv: line 1: the file is empty"},
        {"bom.csv", "\xEF\xBB\xBF\n\n", "", "bom.csv: line 1: the file is empty"},
        {"folder.csv", "", "", "cannot read folder.csv: it is a folder, not a file"},
        {"cr.csv", "to,templateId\r13900000001,1\r13900000002,1\r", "",
         "cr.csv: line 1: a line ends with CR alone"},
        {"cr3.csv", "to,templateId\n13900000001,1\n13900000002,1\r13900000003,1\n", "",
         "cr3.csv: line 3: a line ends with CR alone"},
        {"header.csv", "\"to,templateId\n13900000001,1\n", "",
         "header.csv: line 1: the header row has a quoted field that is not closed"},
        {"rows.csv", rows,
         "{\"key\":\"a#1\",\"state\":\"accepted\"}\n{\"key\":\"b#1\",\"state\":7}\n",
         "line 2 is not a journal entry"},
        {"rows.csv", rows, "{\"key\":\"b#1\",\"state\":null}\n", "line 1 is not a journal entry"},
        {"rows.csv", rows, "{\"key\":\"b#1\",\"state\":\"sent\"}\n", "line 1 is not a journal"},
        {"rows.csv", rows, "{\"key\":\"b#1\",\"line\":1,\"sta\n[1]\n", "line 2 is not a journal"},
        {"rows.csv", rows, "{\"key\":3,\"state\":\"failed\"}\n", "line 1 is not a journal"},
    };
    for (const Case &c : cases) {
        if (c.file != "folder.csv") writeFile(c.file, c.content);
        std::vector<std::string> args = {"sms", "--batch", c.file};
        if (!c.journal.empty()) {
            writeFile("journal.jsonl", c.journal);
            args.insert(args.end(), {"--journal", "journal.jsonl"});
        }
        Outcome outcome = run(args);
        EXPECT_EQ(1, outcome.exitCode) << c.file << " " << c.journal << "\n" << describe(outcome);
        EXPECT_NE(std::string::npos, outcome.err.find(c.expected)) << c.expected << "\n"
                                                                   << describe(outcome);
    }
    EXPECT_EQ(0u, m_server->messages().size());
}

// A journal whose last line a crash cut still works, and stays readable
// after the rerun appends to it.
TEST_F(CliServerTest, BatchJournalCutByACrashIsRepairedAndKeepsWorking) {
    writeFile("rows.csv", "to,templateId\n13900000001,1\n13900000002,1\n");
    Outcome first = run({"sms", "--batch", "rows.csv", "--journal", "journal.jsonl"});
    ASSERT_EQ(0, first.exitCode) << describe(first);
    std::ofstream("journal.jsonl", std::ios::app) << "{\"key\":\"cut";
    for (int run = 0; run < 2; ++run) {
        Outcome again = this->run({"sms", "--batch", "rows.csv", "--journal", "journal.jsonl"});
        EXPECT_EQ(0, again.exitCode) << describe(again);
        EXPECT_EQ(2, parseJson(again).value("alreadyAccepted", -1)) << describe(again);
    }
    EXPECT_EQ(2u, m_server->messages().size());
}

}  // namespace

// config.json is checked as the flags are, and a token the library would
// cut is refused; neither reaches a server.
TEST_F(CliServerTest, ConfigValuesAndTokensAreCheckedAsTheFlagsAre) {
    std::filesystem::create_directories("config/quilvo");
    struct Case {
        std::string config;
        std::string expected;
    };
    const Case cases[] = {
        {R"({"version":1,"profiles":{"default":{"port":70000}}})",
         "profile default: port is 70000, not a whole number from 1 to 65535"},
        {R"({"version":1,"profiles":{"default":{"port":1e300}}})", "port is 1e+300, not a whole"},
        {R"({"version":1,"profiles":{"default":{"port":-1}}})", "port is -1, not a whole"},
        {R"({"version":1,"profiles":{"default":{"server":7}}})", "profile default: server is not"},
        {R"({"version":1,"profiles":{"default":[1]}})", "profile default: not an object"},
        {R"({"version":1e300,"profiles":{}})", "unknown version 1e+300"},
        {R"({"version":1,"profiles":[{"port":1}]})", "profiles is not an object"},
        {R"([1])", "does not load"},
    };
    for (const Case &c : cases) {
        writePrivate("config/quilvo/config.json", c.config);
        Outcome outcome = runQuilvo({"account", "--json"}, {tokenVariable()});
        EXPECT_EQ(2, outcome.exitCode) << c.config << "\n" << describe(outcome);
        EXPECT_NE(std::string::npos, outcome.err.find(c.expected)) << c.expected << "\n"
                                                                   << describe(outcome);
    }
    std::filesystem::remove("config/quilvo/config.json");
    writePrivate("token.txt", std::string("cli-test\0token\n", 15));
    std::vector<std::string> args = serverFlags();
    args.insert(args.begin(), {"account", "--token-file", "token.txt"});
    Outcome nul = runQuilvo(args);
    EXPECT_EQ(2, nul.exitCode) << describe(nul);
    EXPECT_NE(std::string::npos, nul.err.find("token.txt holds a NUL byte")) << describe(nul);
    EXPECT_EQ(0u, m_server->requests().size());
}

// Secrets as ssh treats them: a token file, config.json or the sandbox's
// keys that others may read are refused with the fix; no profile output
// shows a proxy's password.
TEST_F(CliServerTest, SecretsOthersMayReadAreRefusedAndPasswordsNeverShown) {
    writeFile("token.txt", std::string(kToken) + "\n");
    ::chmod("token.txt", 0644);
    std::vector<std::string> args = serverFlags();
    args.insert(args.begin(), {"account", "--token-file", "token.txt"});
    Outcome open = runQuilvo(args);
    EXPECT_EQ(2, open.exitCode) << describe(open);
    EXPECT_NE(std::string::npos,
              open.err.find("permissions 0644 for token.txt are too open: it holds a secret others "
                            "may read; chmod 600 token.txt"))
        << describe(open);
    ::chmod("token.txt", 0600);
    EXPECT_EQ(0, runQuilvo(args).exitCode);

    Outcome saved = runQuilvo({"config", "set", "work", "--server", "https://127.0.0.1:1",
                               "--proxy", "http://user:pa55word@proxy.test:3128"});
    ASSERT_EQ(0, saved.exitCode) << describe(saved);
    for (std::vector<std::string> get : {std::vector<std::string>{"config", "get", "work"},
                                         {"config", "get", "work", "--json"},
                                         {"config", "get", "work", "proxy"}}) {
        Outcome shown = runQuilvo(get);
        EXPECT_EQ(0, shown.exitCode) << describe(shown);
        EXPECT_EQ(std::string::npos, shown.out.find("pa55word")) << describe(shown);
        EXPECT_NE(std::string::npos, shown.out.find("http://user:<password>@proxy.test:3128"))
            << describe(shown);
    }
    const std::string config =
        (std::filesystem::current_path() / "config/quilvo/config.json").string();
    ::chmod(config.c_str(), 0640);
    Outcome listed = runQuilvo({"config", "list"});
    EXPECT_NE(0, listed.exitCode) << describe(listed);
    EXPECT_NE(std::string::npos, listed.err.find("chmod 600 " + config)) << describe(listed);
    std::filesystem::remove(config);

    Outcome info = runQuilvo({"sandbox", "info", "--json"});
    ASSERT_EQ(0, info.exitCode) << describe(info);
    const std::string key = parseJson(info).value("tokenFile", "");
    ASSERT_NE("", key) << describe(info);
    ::chmod(key.c_str(), 0604);
    Outcome sandbox = runQuilvo({"account"});
    EXPECT_NE(0, sandbox.exitCode) << describe(sandbox);
    EXPECT_NE(std::string::npos, sandbox.err.find("permissions 0604 for " + key))
        << describe(sandbox);
}

// Each run logs into a folder of its own, files 0600: the log a failure
// named survives the next runs, and the newest 20 runs are kept.
TEST_F(CliServerTest, EachRunLogsIntoItsOwnFolderTheNewestTwentyKept) {
    Outcome failed = account(serverFlags(), {tokenVariable("not-the-token")});
    ASSERT_EQ(1, failed.exitCode) << describe(failed);
    const std::string named = parseJson(failed).value("log", "");
    ASSERT_NE("", named) << describe(failed);
    EXPECT_NE(std::string::npos, failed.err.find("the library's log is " + named));
    const std::string text = readFile(named);
    EXPECT_NE(std::string::npos, text.find("111104")) << text;
    EXPECT_EQ(0600u, modeOf(named));
    EXPECT_EQ(0700u, modeOf(std::filesystem::path(named).parent_path()));

    std::filesystem::create_directories(std::string(kLogFolder) + "/not-a-run");
    for (int i = 0; i < 25; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "20000101-0000%02d.000-1", i);
        std::filesystem::create_directories(std::string(kLogFolder) + "/" + name);
    }
    Outcome next = account(serverFlags(), {tokenVariable()});
    ASSERT_EQ(0, next.exitCode) << describe(next);
    EXPECT_EQ(text, readFile(named)) << "the next run kept the failure's log as it was";
    std::vector<std::string> runs = cliRunFolders();
    // 25 old runs and 2 new ones: the 7 oldest go.
    EXPECT_EQ(21u, runs.size()) << "twenty runs and the folder that is no run's";
    EXPECT_NE(runs.end(), std::find(runs.begin(), runs.end(), "not-a-run"));
    EXPECT_NE(runs.end(), std::find(runs.begin(), runs.end(),
                                    std::filesystem::path(named).parent_path().filename()));
    EXPECT_EQ(runs.end(), std::find(runs.begin(), runs.end(), "20000101-000006.000-1"));
    EXPECT_NE(runs.end(), std::find(runs.begin(), runs.end(), "20000101-000007.000-1"));
}

// With no time limit and a server that never answers, Ctrl-C still ends
// the batch: the calls in flight are given up a moment later, journalled
// unknown, and the rerun holds them back.
TEST_F(CliServerTest, BatchInterruptedGivesUpCallsThatNeverReturn) {
    testing_support::ScriptedServer silent(testing_support::Script().holdUntilStopped());
    writeBatch("rows.csv", 10);
    auto args = [&silent](const char *timeoutMs) {
        const std::string server = "http://127.0.0.1:" + std::to_string(silent.port());
        return std::vector<std::string>{
            "sms",      "--batch", "rows.csv",     "--journal", "journal.jsonl", "--concurrency",
            "2",        "--json",  "--server",     server,      "--account-sid", "AC1",
            "--app-id", kAppId,    "--timeout-ms", timeoutMs};
    };
    std::string why;
    pid_t batch = spawnQuilvo(args("0"), {tokenVariable()}, "batch", why);
    ASSERT_GT(batch, 0) << why;
    waitForJournal("journal.jsonl", 2);
    kill(batch, SIGINT);
    Outcome stopped = collect(batch, "batch");
    EXPECT_EQ(1, stopped.exitCode) << describe(stopped);
    json summary = parseJson(stopped);
    EXPECT_TRUE(summary.value("stopped", false)) << describe(stopped);
    EXPECT_EQ(2, summary.value("unknown", -1)) << describe(stopped);
    EXPECT_EQ(8, summary.value("notSent", -1)) << describe(stopped);
    JournalView journal = readJournal("journal.jsonl");
    EXPECT_EQ(2u, countOf(journal, "unknown"));
    EXPECT_EQ(0u, countOf(journal, "sending"));
    EXPECT_NE(std::string::npos, stopped.err.find("given up when the run was stopped"))
        << describe(stopped);

    Outcome rerun = runQuilvo(args("200"), {tokenVariable()});
    EXPECT_EQ(2, parseJson(rerun).value("heldUnknown", -1)) << describe(rerun);
}

// pid_t of `quilvo sandbox serve` once it serves, its settings in *served.
pid_t serveSandbox(json &served) {
    std::string why;
    pid_t pid = spawnQuilvo({"sandbox", "serve", "--json"}, {}, "serve", why);
    EXPECT_GT(pid, 0) << why;
    EXPECT_TRUE(waitForText("serve.err", "Stop with Ctrl-C.")) << readFile("serve.err");
    served = json::parse(readFile("serve.out"), nullptr, false);
    return pid;
}

// While sandbox serve runs: info shows where it serves, a command that
// needs the sandbox says at once whom it waits for, and a profile made with
// --sandbox follows the sandbox through a reset.
TEST(CliSandboxServed, InfoWaitsAndProfilesFollowTheSandbox) {
    testing_support::ScopedTempDir dir;
    json served;
    pid_t first = serveSandbox(served);
    ASSERT_TRUE(served.is_object());
    Outcome info = runQuilvo({"sandbox", "info", "--json"});
    EXPECT_EQ(0, info.exitCode) << describe(info);
    json shown = parseJson(info);
    EXPECT_EQ(served.value("server", "?"), shown.value("server", "")) << describe(info);
    EXPECT_EQ(first, shown.value("servedBy", 0)) << describe(info);

    ASSERT_EQ(0, runQuilvo({"config", "set", "box", "--sandbox"}).exitCode);
    Outcome viaProfile = runQuilvo({"account", "--profile", "box", "--json"});
    EXPECT_EQ(0, viaProfile.exitCode) << describe(viaProfile);

    // A command that needs the sandbox itself waits, and says for whom.
    std::string why;
    pid_t waiting = spawnQuilvo({"account", "--json"}, {}, "waiting", why);
    ASSERT_GT(waiting, 0) << why;
    EXPECT_TRUE(waitForText("waiting.err", "waiting for the sandbox in "));
    EXPECT_NE(
        std::string::npos,
        readFile("waiting.err").find("in use by another quilvo (pid " + std::to_string(first)))
        << readFile("waiting.err");
    kill(first, SIGTERM);
    EXPECT_EQ(0, collect(first, "serve").exitCode);
    EXPECT_EQ(0, collect(waiting, "waiting").exitCode) << readFile("waiting.err");

    ASSERT_EQ(0, runQuilvo({"sandbox", "reset"}).exitCode);
    pid_t second = serveSandbox(served);
    Outcome afterReset = runQuilvo({"account", "--profile", "box", "--json"});
    EXPECT_EQ(0, afterReset.exitCode) << describe(afterReset);
    kill(second, SIGTERM);
    collect(second, "serve");
}
