// quilvo sms --batch never sends a row twice, and no input the tool cannot
// use passes in silence: two runs on one journal, the same rows saved in
// another form, files that are no batch, journals of another shape, values
// in config.json, secrets others may read.
#include <sys/stat.h>

#include "CliHarness.h"

namespace {

using namespace cli_harness;
using nlohmann::json;

void writePrivate(const std::string &path, const std::string &content) {
    writeFile(path, content);
    ::chmod(path.c_str(), 0600);
}

// Two runs on one journal: the second is refused at once, naming the first
// run's pid, and no recipient gets two messages.
TEST_F(CliServerTest, BatchJournalIsLockedForTheRun) {
    writeBatch("rows.csv", 300);
    const std::vector<std::string> args = {"sms",  "--batch",   "rows.csv",     "--concurrency",
                                           "2",    "--rate",    "50",           "--journal",
                                           "journal.jsonl"};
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
        {"rows.csv", rows, "{\"key\":\"a#1\",\"state\":\"accepted\"}\n{\"key\":\"b#1\",\"state\":7}\n",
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
