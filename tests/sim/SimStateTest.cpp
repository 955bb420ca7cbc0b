/*
 * Checks that what a simulator server holds outlives it, and that program flags and damaged files
 * are handled before anything is served. The tests that touch the disk make their own temporary
 * directory, start a Server on paths inside it, send signed requests and then read the files or
 * start a second Server on the same path. A created sub-account is on the disk before its answer,
 * in a journal beside the state file, while messages follow shortly after or at the stop. Where a
 * test needs the final file, it first stops the server or lets its block end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Program.h"
#include "SimServer.h"
#include "SimTestSupport.h"
#include "StateFile.h"
#include "StatusCodes.h"
#include "pki/TestPki.h"

namespace {

namespace fs = std::filesystem;

// The server is set up with this pair and the request helpers sign with it, so both sides have to
// use the same constants.
constexpr char kSid[] = "AC1";
constexpr char kToken[] = "0123456789abcdef0123456789abcdef";

// Declare it before the Server that uses it: locals are destroyed in reverse order, so the server
// can finish its last writes while the directory still exists.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (fs::temp_directory_path() / "quilvo-sim-state-XXXXXX").string();
        // mkdtemp replaces the six X's in the buffer itself, which is why it needs a writable
        // string. On failure `m_path` stays empty and the destructor removes nothing.
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~TemporaryDirectory() {
        // With an error_code, remove_all reports filesystem errors there instead of throwing; an
        // exception leaving a destructor would end the whole test run.
        std::error_code ignored;
        if (!m_path.empty()) fs::remove_all(m_path, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory &) = delete;
    TemporaryDirectory &operator=(const TemporaryDirectory &) = delete;
    std::string file(const std::string &name) const { return (fs::path(m_path) / name).string(); }
    // The iteration order is unspecified, so the result can be compared directly only when a
    // single name is expected; sort it before comparing more.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(m_path)) names.push_back(e.path().filename());
        return names;
    }

private:
    std::string m_path;
};

// A file that cannot be opened gives an empty string, so callers can read a journal that may not
// exist.
std::string contentOf(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, so the file is truncated, written and closed by the end of the
// statement, and the next line can read it.
void writeText(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// One account and the one app that the request bodies name, over plain HTTP. A test that needs
// more changes the returned options before it builds the server.
quilvo_sim::Options stateOptions(const std::string &statePath) {
    quilvo_sim::Options options;
    options.accounts = {{kSid, kToken}};
    options.appIds = {"APP1"};
    options.tls = false;
    options.statePath = statePath;
    return options;
}

// Adds the appId after `inner`, so callers pass only the fields of their operation. A transport
// failure comes back as plain text; that is no XML, so statusCodeOf turns it into an empty string
// and a comparison with a status code fails.
std::string post(const quilvo_sim::Server &server, const std::string &operation,
                 const std::string &inner) {
    auto res = sim_test::postSigned(server, kSid, kToken, operation,
                                    "<?xml version='1.0' encoding='utf-8'?><SubAccount>" + inner +
                                        "<appId>APP1</appId></SubAccount>");
    return res ? res->body : "no reply: " + httplib::to_string(res.error());
}

std::string create(const quilvo_sim::Server &server, const std::string &name) {
    return sim_test::statusCodeOf(
        post(server, "SubAccounts", "<friendlyName>" + name + "</friendlyName>"));
}

TEST(SimState, SubAccountsSurviveARestart) {
    TemporaryDirectory dir;
    std::string path = dir.file("state.json");
    std::vector<quilvo_sim::SubAccount> before;
    {
        quilvo_sim::Server server(stateOptions(path));
        ASSERT_TRUE(server.start()) << server.error();
        for (const char *name : {"first", "第二", "third"}) {
            ASSERT_EQ("000000", create(server, name)) << name;
        }
        before = server.subAccounts();
    }
    struct stat info {};
    ASSERT_EQ(0, stat(path.c_str(), &info));
    // The mask drops the file type bits that st_mode also holds; 0600 is read and write for the
    // owner and nothing for others.
    EXPECT_EQ(0600u, info.st_mode & 0777) << "the file holds tokens and passwords";
    EXPECT_EQ(std::vector<std::string>{"state.json"}, dir.entries()) << "no temporary file left";

    quilvo_sim::Server restarted(stateOptions(path));
    ASSERT_TRUE(restarted.start()) << restarted.error();
    auto after = restarted.subAccounts();
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].subAccountSid, after[i].subAccountSid) << i;
        EXPECT_EQ(before[i].subToken, after[i].subToken) << i;
        EXPECT_EQ(before[i].voipAccount, after[i].voipAccount) << i;
        EXPECT_EQ(before[i].voipPwd, after[i].voipPwd) << i;
        EXPECT_EQ(before[i].dateCreated, after[i].dateCreated) << i;
        EXPECT_EQ(before[i].friendlyName, after[i].friendlyName) << i;
        EXPECT_EQ(before[i].appId, after[i].appId) << i;
    }
    // `before[1]` is the sub-account named 第二, so this also shows that a name outside ASCII can
    // still be looked up after the restart.
    std::string found =
        post(restarted, "QuerySubAccountByName", "<friendlyName>第二</friendlyName>");
    EXPECT_NE(std::string::npos, found.find(before[1].subToken)) << found;
    // The check for duplicate names has to cover the accounts read from the file, not just those
    // created in this run.
    EXPECT_EQ(quilvo_sim::statusInfo(quilvo_sim::SimStatus::kDuplicateFriendlyName).code,
              create(restarted, "first"));
    ASSERT_EQ("000000", create(restarted, "fourth"));
    // The restarted server is still running here, so the new record may lie in the file or in the
    // journal; the two are searched together.
    std::string written = contentOf(path) + contentOf(quilvo_sim::stateJournalPath(path));
    EXPECT_NE(std::string::npos, written.find("fourth")) << "written before the answer";
}

// Putting a new file in place by renaming gives the path another inode, so an unchanged number
// means the file was not replaced that way. Gives 0 when the file cannot be examined.
ino_t inodeOf(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Counts newline characters, so a last line without its newline is not counted, and a missing file
// has 0 lines.
size_t linesOf(const std::string &path) {
    std::string text = contentOf(path);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// However many sub-accounts there are, a create appends one line to the
// journal and leaves the file alone; a stop folds the journal in.
TEST(SimState, ACreateAppendsOneLineAndAStopFoldsTheJournalIn) {
    TemporaryDirectory dir;
    std::string path = dir.file("state.json");
    std::vector<quilvo_sim::SubAccount> ballast(3000);
    for (size_t i = 0; i < ballast.size(); ++i) {
        std::string n = std::to_string(i);
        ballast[i] = {"APP1", "SID" + n, "T" + n, "V" + n, "P" + n, "2016-11-10 05:36:27", "b" + n};
    }
    std::string error;
    // Writing the 3000 accounts straight to the file spares 3000 signed requests.
    ASSERT_TRUE(quilvo_sim::saveStateFile(path, {ballast, {}}, error)) << error;
    quilvo_sim::Server server(stateOptions(path));
    ASSERT_TRUE(server.start()) << server.error();
    // Taken after the start, because starting may itself write the file; only the creates lie
    // between the two readings.
    ino_t file = inodeOf(path);
    for (const char *name : {"one", "two", "three"}) ASSERT_EQ("000000", create(server, name));
    EXPECT_EQ(file, inodeOf(path)) << "a create rewrote the whole file";
    EXPECT_EQ(3u, linesOf(quilvo_sim::stateJournalPath(path)));
    auto counted = quilvo_sim::readStateCounts(path, error);
    ASSERT_TRUE(counted) << error;
    // 3000 from the file and 3 from the journal: the quick count has to include journal lines as
    // well.
    EXPECT_EQ(3003u, counted->subAccounts);
    auto loaded = quilvo_sim::loadStateFile(path, error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ("three", loaded->subAccounts.back().friendlyName) << "the journal is read at load";

    server.stop();
    // The journal must be gone after the stop. The count below is then still 3003, so its records
    // were neither lost nor added twice.
    EXPECT_EQ(std::vector<std::string>{"state.json"}, dir.entries());
    loaded = quilvo_sim::loadStateFile(path, error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(3003u, loaded->subAccounts.size());
}

// The file keeps no more messages than --keep, from the start on; a file
// written before the counts led it is counted by its lists.
TEST(SimState, TheFileKeepsTheNewestMessagesAndCountsOlderFiles) {
    TemporaryDirectory dir;
    std::string path = dir.file("state.json");
    // Each message carries its index in `to`, which lets the checks below tell new from old. The
    // counts are absent here and the version stands last.
    std::string older = R"({"messages": [)";
    for (int i = 0; i < 50; ++i) {
        older +=
            std::string(i ? "," : "") + R"({"accountSid": "AC1", "appId": "APP1", "to": ")" +
            std::to_string(i) +
            R"(", "templateId": "1", "datas": null, "smsMessageSid": "S", "dateCreated": "D"})";
    }
    older += R"(], "subAccounts": [], "version": 1})";
    writeText(path, older);
    std::string error;
    auto counted = quilvo_sim::readStateCounts(path, error);
    ASSERT_TRUE(counted) << error;
    EXPECT_EQ(50u, counted->messages);
    EXPECT_EQ(0u, counted->subAccounts);

    quilvo_sim::Options options = stateOptions(path);
    // Of the messages 0 to 49 the ten newest are 40 to 49, so the last one kept is "49". The
    // server is still running when the file is read, so the start alone must have cut the list.
    options.keep = 10;
    quilvo_sim::Server server(options);
    ASSERT_TRUE(server.start()) << server.error();
    auto saved = quilvo_sim::loadStateFile(path, error);
    ASSERT_TRUE(saved) << error;
    ASSERT_EQ(10u, saved->messages.size());
    EXPECT_EQ("49", saved->messages.back().to);
    EXPECT_EQ(10u, quilvo_sim::readStateCounts(path, error)->messages);
}

// Both texts go into the XML unescaped, so raw bytes reach the server as given; markup characters
// in them would break the request.
std::string sendSms(const quilvo_sim::Server &server, const std::string &to,
                    const std::string &data = "x") {
    auto res = sim_test::postSigned(server, kSid, kToken, "SMS/TemplateSMS",
                                    "<?xml version='1.0' encoding='utf-8'?><TemplateSMS><to>" + to +
                                        "</to><appId>APP1</appId><templateId>1</templateId>"
                                        "<datas><data>" +
                                        data + "</data></datas></TemplateSMS>");
    return res ? sim_test::statusCodeOf(res->body) : "no reply";
}

// A file that is missing or does not load counts as 0 messages, so a polling caller simply tries
// again.
size_t messagesOnDisk(const std::string &path) {
    std::string error;
    auto saved = quilvo_sim::loadStateFile(path, error);
    return saved ? saved->messages.size() : 0;
}

// The last messages of a burst are on the disk soon after, while the
// simulator runs on idle: a kill then loses none of them.
TEST(SimState, MessagesReachTheDiskWhileTheSimulatorIdles) {
    TemporaryDirectory dir;
    std::string path = dir.file("state.json");
    quilvo_sim::Server server(stateOptions(path));
    ASSERT_TRUE(server.start()) << server.error();
    for (int i = 0; i < 3; ++i) ASSERT_EQ("000000", sendSms(server, std::to_string(i)));
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls rather than sleeping for a fixed time, so the test ends as soon as the messages are
    // there. The server is neither stopped nor sent anything more, which leaves the writing to the
    // server itself. After five seconds the check below fails with the number found.
    while (messagesOnDisk(path) < 3 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(3u, messagesOnDisk(path)) << "the last messages wait for another or for a stop";
}

// Texts the state could not hold are refused, and the state goes on being saved.
TEST(SimState, AMessageThatIsNotUtf8IsRefusedAndSavingGoesOn) {
    TemporaryDirectory dir;
    std::string path = dir.file("state.json");
    quilvo_sim::Server server(stateOptions(path));
    ASSERT_TRUE(server.start()) << server.error();
    // No valid UTF-8: 0xD1 opens a two-byte sequence, but 0xE9 is not in the range 0x80 to 0xBF
    // that must follow.
    const std::string gbk = "\xD1\xE9\xD6\xA4";  // 验证 in GBK
    // The bad bytes are tried as template data and then as the recipient; each is refused with the
    // same code.
    EXPECT_EQ("111115", sendSms(server, "13800000000", gbk));
    EXPECT_EQ("111115", sendSms(server, gbk));
    EXPECT_EQ("000000", create(server, "after"));
    EXPECT_EQ("000000", sendSms(server, "13800000000", "验证码"));
    server.stop();
    std::string error;
    auto saved = quilvo_sim::loadStateFile(path, error);
    ASSERT_TRUE(saved) << error;
    // One account and one message are the two valid requests, so the refused ones left no record
    // behind.
    EXPECT_EQ(1u, saved->subAccounts.size());
    EXPECT_EQ(1u, saved->messages.size());
}

// Messages are written in bursts; stopping writes the last of them.
TEST(SimState, MessagesSurviveARestart) {
    TemporaryDirectory dir;
    std::string path = dir.file("state.json");
    std::vector<quilvo_sim::RecordedMessage> before;
    {
        quilvo_sim::Server server(stateOptions(path));
        ASSERT_TRUE(server.start()) << server.error();
        for (int i = 0; i < 20; ++i) ASSERT_EQ("000000", sendSms(server, std::to_string(i)));
        before = server.messages();
    }
    quilvo_sim::Server restarted(stateOptions(path));
    ASSERT_TRUE(restarted.start()) << restarted.error();
    auto after = restarted.messages();
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].to, after[i].to) << i;
        EXPECT_EQ(before[i].smsMessageSid, after[i].smsMessageSid) << i;
        EXPECT_EQ(before[i].datas, after[i].datas) << i;
    }
    ASSERT_EQ("000000", sendSms(restarted, "after"));
    restarted.stop();
    std::string error;
    auto saved = quilvo_sim::loadStateFile(path, error);
    ASSERT_TRUE(saved) << error;
    // The 20 restored messages and the new one make 21: a restarted server adds to the old list
    // and does not start a new one.
    EXPECT_EQ(before.size() + 1, saved->messages.size());
}

// With a key path the CA is kept: the same CA serves the next run, and a
// CA that is unusable (absent, foreign key, garbage) is replaced.
TEST(SimState, AKeptCaServesEveryRun) {
    TemporaryDirectory dir;
    quilvo_sim::Options options = stateOptions("");
    options.tls = true;
    options.caPemPath = dir.file("ca.pem");
    options.caKeyPemPath = dir.file("ca-key.pem");
    // Each call runs a fresh server on the same two paths and returns the certificate it left
    // there. The options are captured by reference, so the paths stay the same from run to run.
    // The checks inside are EXPECTs because ASSERT macros return without a value, which a function
    // returning a string cannot do.
    auto served = [&options] {
        quilvo_sim::Server server(options);
        EXPECT_TRUE(server.start()) << server.error();
        // The client loads its CA from the server's `caPemPath`, so success means that the served
        // certificate chains to the file on the disk.
        EXPECT_EQ("000000", sendSms(server, "1")) << "verified against the kept CA";
        return contentOf(options.caPemPath);
    };
    std::string first = served();
    ASSERT_NE(std::string::npos, first.find("BEGIN CERTIFICATE"));
    struct stat info {};
    ASSERT_EQ(0, stat(options.caKeyPemPath.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777) << "the CA's key is the owner's alone";
    EXPECT_EQ(first, served()) << "the same CA the second time";

    // A well-formed key that belongs to another CA: each file can be read on its own and only
    // comparing the two shows that they do not fit.
    writeText(options.caKeyPemPath, quilvo_pki::makeCertificateAuthority("other").keyPem);
    std::string replaced = served();
    EXPECT_NE(first, replaced) << "a key that is not the CA's";
    writeText(options.caPemPath, "garbage");
    EXPECT_NE(replaced, served());
}

// The cases are a cut-off text, a wrong top-level type, an empty file, another version, a missing
// field, a field of the wrong type, a string that is not UTF-8 and numbers out of range. Each must
// stop the start with an error that names the path and leave the file byte for byte as it was, so
// its content can still be recovered by hand.
TEST(SimState, AStateFileThatDoesNotLoadIsRefusedAndKept) {
    const char *corrupt[] = {
        "{\"version\":1,\"subAccounts\":[",
        "[]",
        "",
        "{\"version\":2,\"subAccounts\":[]}",
        "{\"version\":1,\"subAccounts\":[{\"appId\":\"APP1\"}]}",
        "{\"version\":1,\"subAccounts\":[{\"appId\":\"APP1\",\"subAccountSid\":1}]}",
        "{\"version\":1,\"subAccounts\":[{\"appId\":\"\xC4\xE3\"}]}",
        // Numbers no int holds: casting them would be undefined.
        "{\"version\":1e300,\"subAccounts\":[]}",
        "{\"version\":1,\"subAccounts\":[],\"messages\":[{\"accountSid\":\"AC1\",\"appId\":"
        "\"A\",\"to\":\"1\",\"templateId\":\"1\",\"datas\":null,\"smsMessageSid\":\"m\","
        "\"dateCreated\":\"d\",\"timeMs\":1e300}]}",
    };
    TemporaryDirectory dir;
    std::string path = dir.file("state.json");
    for (const char *text : corrupt) {
        writeText(path, text);
        quilvo_sim::Server server(stateOptions(path));
        EXPECT_FALSE(server.start()) << text;
        EXPECT_NE(std::string::npos, server.error().find(path)) << server.error();
        EXPECT_EQ(-1, server.port()) << "nothing is served";
        EXPECT_EQ(text, contentOf(path));
    }
    // The refused starts must not leave a journal or a temporary file either.
    EXPECT_EQ(std::vector<std::string>{"state.json"}, dir.entries());
}

// The parent directory does not exist and is not created. The error has to come from the start,
// before any request is answered whose result could not be saved.
TEST(SimState, AStatePathThatCannotBeWrittenIsRefusedAtStart) {
    TemporaryDirectory dir;
    quilvo_sim::Server server(stateOptions(dir.file("missing-directory/state.json")));
    EXPECT_FALSE(server.start());
    EXPECT_NE(std::string::npos, server.error().find("missing-directory")) << server.error();
}

// The text is split at its first colon, so "C:x:y" gives app C the template "x:y", even though C
// is not among the app ids. A text without a colon goes to each listed app: "A:5", "A:6" and "7"
// give A all three and B only "7". An empty app or an empty template is refused.
TEST(SimProgram, TemplateFlagsNameAnAppOrAll) {
    using Table = std::map<std::string, std::vector<std::string>>;
    const struct {
        std::vector<std::string> texts;
        bool ok;
        Table expected;
    } cases[] = {
        {{}, true, {}},
        {{"5"}, true, {{"A", {"5"}}, {"B", {"5"}}}},
        {{"A:5", "A:6", "7"}, true, {{"A", {"5", "6", "7"}}, {"B", {"7"}}}},
        {{"C:x:y"}, true, {{"C", {"x:y"}}}},
        {{":5"}, false, {}},
        {{"A:"}, false, {}},
        {{""}, false, {}},
    };
    for (const auto &c : cases) {
        quilvo_sim::Options options;
        options.appIds = {"A", "B"};
        ASSERT_EQ(c.ok, quilvo_sim::addTemplates(c.texts, options))
            << ::testing::PrintToString(c.texts);
        if (c.ok) {
            EXPECT_EQ(c.expected, options.templateIds) << ::testing::PrintToString(c.texts);
        }
    }
}

TEST(SimProgram, ExitsNonZeroOnACorruptStateFile) {
    TemporaryDirectory dir;
    std::string path = dir.file("state.json");
    writeText(path, "not json");
    CLI::App app;
    quilvo_sim::ProgramArgs args;
    quilvo_sim::addProgramOptions(app, args);
    std::vector<std::string> argv = {"--plain", "--port", "0", "--state", path};
    std::reverse(argv.begin(), argv.end());  // CLI11 takes them last first
    app.parse(argv);
    // runProgram has to return by itself here; if it served in spite of the bad file, the test
    // would hang.
    EXPECT_NE(0, quilvo_sim::runProgram(args, "quilvo-sim"));
    EXPECT_EQ("not json", contentOf(path));
}

// Zero, negative numbers and words are refused while the flags are parsed, by an exception, so the
// program never runs with them. Without the flag the default stays in the options.
TEST(SimProgram, KeepTakesAWholeNumberFromOne) {
    const struct {
        std::vector<std::string> argv;
        bool ok;
        size_t keep;
    } cases[] = {
        {{}, true, quilvo_sim::kDefaultKeep}, {{"--keep", "1"}, true, 1},
        {{"--keep", "250000"}, true, 250000}, {{"--keep", "0"}, false, 0},
        {{"--keep", "-5"}, false, 0},         {{"--keep", "many"}, false, 0},
    };
    for (const auto &c : cases) {
        // A new App and new arguments for each case, so a value parsed in one case cannot pass for
        // the default in another.
        CLI::App app;
        quilvo_sim::ProgramArgs args;
        quilvo_sim::addProgramOptions(app, args);
        std::vector<std::string> argv(c.argv.rbegin(),
                                      c.argv.rend());  // CLI11 takes them last first
        bool parsed = true;
        try {
            app.parse(argv);
        } catch (const CLI::ParseError &) {
            parsed = false;
        }
        EXPECT_EQ(c.ok, parsed) << ::testing::PrintToString(c.argv);
        if (c.ok) {
            EXPECT_EQ(c.keep, args.options.keep) << ::testing::PrintToString(c.argv);
        }
    }
}

}  // namespace
