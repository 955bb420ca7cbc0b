// quilvo campaign against a PostgreSQL server of the test's own and the
// simulator: workers killed and restarted, the database restarted under
// them, files loaded again, campaigns side by side, the schema's version,
// and the database's password.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SimServer.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TempPostgres.h"

namespace {

using nlohmann::json;
using testing_support::ChildProcess;
using testing_support::readFile;

// Runs the quilvo binary as child processes against a throwaway PostgreSQL server and an
// in-process simulator, then compares three records of what happened: the database rows, the
// messages the simulator received, and what the children printed. The fixture's SetUp builds that
// world in order: environment, database, simulator, then `campaign init`, which creates the tables
// the later commands use. A test usually writes a CSV, loads it into a named campaign, starts
// workers and collects them with finish(). Settings reach the children through flags and through
// this process's environment, so a test that changes a variable changes it for the children it
// starts afterwards. Two derived fixtures alter the setup through virtual hooks that SetUp calls.
constexpr char kToken[] = "campaign-test-token-81c2";
constexpr char kAppId[] = "CAMPAIGNAPP";
// Bound for one child, in milliseconds: 240 s. It is longer than the 200 s that the kill test
// allows for its events, so a worker is not declared hung while those are still being played out.
constexpr int kChildMs = 240000;

using Rows = std::vector<std::vector<std::string>>;

// The test's own look at the tables, connecting again after a restart.
class Look {
public:
    explicit Look(std::string conninfo) : m_conninfo(std::move(conninfo)) {}
    ~Look() {
        if (m_conn != nullptr) PQfinish(m_conn);
    }
    Rows rows(const std::string &sql) {
        // Two attempts, because a restart of the server is noticed only when a statement fails.
        // That failure leaves the connection bad, so the second pass reconnects and sends the
        // statement again. A plain SQL error keeps the connection and simply fails twice, so a
        // statement passed here may be sent more than once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK) {
                if (m_conn != nullptr) PQfinish(m_conn);
                m_conn = PQconnectdb(m_conninfo.c_str());
            }
            PGresult *result = PQexec(m_conn, sql.c_str());
            const ExecStatusType status = PQresultStatus(result);
            // Commands without a result set, such as UPDATE or CREATE DATABASE, count as success
            // too. They have no tuples and return an empty list, the same value a failure returns;
            // only the recorded test failure tells the two apart.
            if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
                Rows rows(PQntuples(result));
                for (int r = 0; r < PQntuples(result); ++r) {
                    for (int c = 0; c < PQnfields(result); ++c) {
                        // libpq gives an empty string for SQL NULL, so callers can't tell NULL
                        // from empty text here.
                        rows[r].push_back(PQgetvalue(result, r, c));
                    }
                }
                PQclear(result);
                return rows;
            }
            // Copied before the next pass, because the message belongs to the connection and goes
            // away with it when the connection is closed.
            m_error = PQerrorMessage(m_conn);
            PQclear(result);
        }
        ADD_FAILURE() << sql << ": " << m_error;
        return {};
    }
    // First column of the first row as a number, or -1 when there is none. In a loop that waits
    // for a count to grow, -1 reads as "not there yet" and the polling goes on.
    long long number(const std::string &sql) {
        Rows found = rows(sql);
        return found.empty() || found[0].empty() ? -1 : std::stoll(found[0][0]);
    }

private:
    const std::string m_conninfo;
    PGconn *m_conn = nullptr;
    std::string m_error;
};

struct Outcome {
    // Stays -1 when the child timed out or was ended by a signal, so a check for 0 or 1 fails in
    // those cases as well.
    int exitCode = -1;
    std::string output;  // stdout and stderr
    json summary;        // the last JSON object printed
};

// Scans line by line, since the output mixes log text with JSON. Only lines that begin with '{'
// are tried, and the parser is told not to throw, so a line cut off by a kill is passed over.
// Later objects replace earlier ones; with none at all the result is a JSON null.
json lastJson(const std::string &output) {
    json found;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        // A last line without a newline still counts: its end becomes the end of the text, and
        // start then moves past it and ends the loop.
        if (end == std::string::npos) end = output.size();
        if (output[start] == '{') {
            json line = json::parse(output.substr(start, end - start), nullptr, false);
            if (line.is_object()) found = line;
        }
        start = end + 1;
    }
    return found;
}

// Waits first and reads the file afterwards, so that the output is complete. outputFile has to be
// the file spawn() gave this child, which is the child's name plus ".out" in the test's directory.
Outcome finish(ChildProcess &child, const std::string &outputFile) {
    Outcome outcome;
    std::optional<int> status = child.waitFor(kChildMs);
    if (status && WIFEXITED(*status)) outcome.exitCode = WEXITSTATUS(*status);
    outcome.output = readFile(outputFile);
    outcome.summary = lastJson(outcome.output);
    return outcome;
}

// A batch file of rows first..first+count-1, each its own recipient.
void writeRows(const std::string &path, int first, int count, bool append = false) {
    std::ofstream out(path, append ? std::ios::app : std::ios::trunc);
    // The header goes only into a new file; appended rows continue under the one already there.
    if (!append) out << "to,templateId,code\n";
    // The code column repeats the row's number, so row 5 is "13700000005,1,5". The LL is needed
    // because the recipient numbers don't fit in 32 bits.
    for (int i = first; i < first + count; ++i) out << 13700000000LL + i << ",1," << i << "\n";
}

class CampaignTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings of whoever runs the tests must not decide a case. The PG names matter to this
        // process too: libpq fills connection parameters that are left out from them.
        for (const char *name : {"QUILVO_SERVER", "QUILVO_PORT", "QUILVO_ACCOUNT_SID",
                                 "QUILVO_APP_ID", "QUILVO_CA_FILE", "QUILVO_PROFILE", "PGPASSWORD",
                                 "PGPASSFILE", "PGHOST", "PGPORT", "PGUSER", "PGDATABASE"}) {
            unsetenv(name);
        }
        const std::string here = m_dir.path().string();
        setenv("XDG_STATE_HOME", (here + "/state").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (here + "/config").c_str(), 1);
        setenv("QUILVO_ACCOUNT_TOKEN", kToken, 1);
        std::string why;
        m_pg = std::make_unique<testing_support::TempPostgres>(QUILVO_PG_BINDIR, tcp());
        ASSERT_TRUE(m_pg->start(why)) << why;
        setenv("QUILVO_DB", m_pg->conninfo().c_str(), 1);
        // No connection is made yet; the first query opens it.
        m_look = std::make_unique<Look>(m_pg->conninfo());

        quilvo_sim::Options options;
        quilvo_sim::Account account;
        account.sid = "AC1";
        account.token = kToken;
        options.accounts.push_back(account);
        options.appIds.push_back(kAppId);
        options.tls = false;  // the transport is not what is tried here
        options.keep = 1000000;
        options.threads = 80;  // every worker's kept connections at once
        options.rateLimit = simRateLimit();
        m_sim = std::make_unique<quilvo_sim::Server>(options);
        ASSERT_TRUE(m_sim->start()) << m_sim->error();
        // Checked with a fatal assertion, as are the two starts above: googletest then skips the
        // test body instead of running it against missing tables.
        ASSERT_EQ(0, quilvo({"campaign", "init"}).exitCode);
    }

    // SetUp consults this and simRateLimit() while building the servers. The overrides take effect
    // because SetUp runs after construction, when virtual calls reach the derived fixture; called
    // from a constructor they would give these defaults.
    virtual bool tcp() const { return false; }
    virtual double simRateLimit() const { return 0; }

    std::vector<std::string> serverFlags() const {
        return {"--server", m_sim->serverAddress() + ":" + std::to_string(m_sim->port()),
                "--account-sid", "AC1", "--app-id", kAppId, "--timeout-ms", "5000"};
    }

    // The name picks the output file, so children that run at the same time need different names.
    // The child is returned while still running, and the caller has to wait for it.
    std::unique_ptr<ChildProcess> spawn(std::vector<std::string> args, const std::string &name) {
        args.insert(args.begin(), QUILVO_CLI_BINARY);
        return std::make_unique<ChildProcess>(args, m_dir.path() / (name + ".out"));
    }
    Outcome quilvo(const std::vector<std::string> &args, const std::string &name = "quilvo") {
        std::unique_ptr<ChildProcess> child = spawn(args, name);
        return finish(*child, (m_dir.path() / (name + ".out")).string());
    }
    std::unique_ptr<ChildProcess> worker(const std::string &campaign, const std::string &name,
                                         std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"campaign", "run", campaign, "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        for (const std::string &flag : serverFlags()) args.push_back(flag);
        return spawn(args, name);
    }

    // How many messages each recipient got.
    std::map<std::string, int> perRecipient() const {
        std::map<std::string, int> counts;
        for (const auto &message : m_sim->messages()) ++counts[message.to];
        return counts;
    }

    // Every accepted row is at the simulator under its message id.
    void expectAcceptedAtTheSimulator(const std::string &campaign) {
        std::map<std::string, std::string> sent;  // message id -> recipient
        for (const auto &message : m_sim->messages()) sent[message.smsMessageSid] = message.to;
        Rows accepted = m_look->rows(
            "SELECT r.recipient, r.message_id FROM quilvo_row r JOIN quilvo_campaign c ON "
            "c.id = r.campaign WHERE c.name = '" + campaign + "' AND r.state = 'accepted'");
        size_t missing = 0;
        // The count() test comes first so that operator[] is reached only for ids that exist and
        // doesn't insert new ones. A row is missing when its id is unknown to the simulator or was
        // sent to another recipient. Each such row adds one.
        for (const auto &row : accepted) missing += sent.count(row[1]) == 0 || sent[row[1]] != row[0];
        EXPECT_EQ(0u, missing) << "rows marked accepted that the simulator never got";
    }

    std::map<std::string, long long> states(const std::string &campaign) {
        // A state that no row is in has no entry here. Callers read the map with operator[], which
        // gives 0 for it.
        std::map<std::string, long long> counts;
        for (const auto &row : m_look->rows(
                 "SELECT state, count(*) FROM quilvo_row r JOIN quilvo_campaign c ON c.id = "
                 "r.campaign WHERE c.name = '" + campaign + "' GROUP BY state")) {
            counts[row[0]] = std::stoll(row[1]);
        }
        return counts;
    }

    // Declared first and so destroyed last: the simulator, the connection and the database are
    // gone before their directory is. Tests write files by bare name and also look for them under
    // this path, so both must mean the same directory.
    testing_support::ScopedTempDir m_dir;
    std::unique_ptr<testing_support::TempPostgres> m_pg;
    std::unique_ptr<Look> m_look;
    std::unique_ptr<quilvo_sim::Server> m_sim;
};

// 4 workers x 8 in flight; two of them SIGKILLed at random moments and
// started again, the database restarted once in between.
TEST_F(CampaignTest, KillsAndADatabaseRestartSendNobodyTwiceAndLoseNoRow) {
    constexpr int kRows = 20000;
    writeRows("rows.csv", 0, kRows);
    ASSERT_EQ(0, quilvo({"campaign", "load", "big", "rows.csv"}).exitCode);
    const std::vector<std::string> flags = {"--concurrency", "8", "--lease", "3"};
    std::vector<std::unique_ptr<ChildProcess>> workers;
    for (int i = 0; i < 4; ++i) workers.push_back(worker("big", "w" + std::to_string(i), flags));

    std::random_device seed;
    const unsigned chosen = seed();
    std::mt19937 random(chosen);
    // With 20000 rows the events fall between 2000 and 14000 rows done: late enough that the
    // workers are busy, early enough that thousands of rows are left for the workers that carry
    // on.
    std::uniform_int_distribution<int> moment(kRows / 10, kRows * 7 / 10);
    // The events in the order of the rows done when they happen.
    std::vector<std::pair<int, int>> events = {{moment(random), 0}, {moment(random), 1},
                                               {moment(random), 2}};
    // The second number says what happens: 0 and 1 are the worker to kill, 2 is the database
    // restart. Sorting orders them by row count, so (9000, 0), (2500, 1), (4000, 2) kills worker
    // 1, restarts the database, then kills worker 0.
    std::sort(events.begin(), events.end());
    // Prints the seed with a failure, so that the same three moments can be drawn again.
    SCOPED_TRACE("seed " + std::to_string(chosen));

    long long inFlightAtKills = 0;
    std::set<std::string> killed;  // "host:pid:" prefixes of the killed workers
    // One deadline shared by the three events, not one for each. Once it has passed, the remaining
    // events happen without further waiting.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(200);
    for (const auto &[atRows, what] : events) {
        // Rows done are those neither pending nor sending. There is no filter by campaign because
        // this test has only one.
        while (m_look->number("SELECT count(*) FROM quilvo_row WHERE state <> 'pending' AND "
                              "state <> 'sending'") < atRows &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (what == 2) {
            ASSERT_TRUE(m_pg->restart()) << "the database did not come back";
            continue;
        }
        // A reference into the vector, which the push_back at the end of this pass may invalidate
        // by moving the elements. It must not be used after that line; pattern is a copy for this
        // reason.
        std::unique_ptr<ChildProcess> &victim = workers[what];
        victim->kill(SIGKILL);
        victim->waitFor(10000);
        // The colons on both sides keep one process id from matching inside another: "%:432:%"
        // doesn't match a worker whose id is 4321.
        const std::string pattern = "%:" + std::to_string(victim->pid()) + ":%";
        killed.insert(pattern);
        // A claim the server was running when the worker died still commits.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // In its hands: sending, or marked unknown by another worker while the
        // database restart kept it from renewing its lease (the lease stays
        // on such a row) and not yet set right by it.
        inFlightAtKills += m_look->number(
            "SELECT count(*) FROM quilvo_row WHERE worker LIKE '" + pattern +
            "' AND (state = 'sending' OR (state = 'unknown' AND lease_until IS NOT NULL))");
        // Appended rather than put in the victim's place, so positions 0 and 1 go on meaning the
        // killed workers. The wait loop below starts at 2 because of that.
        workers.push_back(worker("big", "again" + std::to_string(what), flags));
    }
    for (size_t i = 2; i < workers.size(); ++i) {  // the first two were killed
        ASSERT_TRUE(workers[i]->waitFor(kChildMs).has_value()) << "worker " << i << " hangs";
    }

    std::map<std::string, long long> counts = states("big");
    EXPECT_EQ(0, counts["pending"] + counts["sending"]) << "every row ends in a final state";
    // Together with the check above, this shows that no row was lost: the three final states add
    // up to the number of rows loaded.
    EXPECT_EQ(kRows, counts["accepted"] + counts["failed"] + counts["unknown"]);
    EXPECT_LE(counts["unknown"], inFlightAtKills) << "only rows in flight at a kill are unknown";
    // Starts from the unknown rows of all workers and takes away those of the killed ones. What is
    // left belongs to workers that were not killed, and must be zero.
    long long unknownOfTheLiving = m_look->number(
        "SELECT count(*) FROM quilvo_row WHERE state = 'unknown'");
    for (const std::string &pattern : killed) {
        unknownOfTheLiving -= m_look->number(
            "SELECT count(*) FROM quilvo_row WHERE state = 'unknown' AND worker LIKE '" + pattern +
            "'");
    }
    // Shows which workers left such rows and with what error, at most 40 of them, since the count
    // alone says little about the cause.
    if (unknownOfTheLiving != 0) {
        for (const auto &row : m_look->rows("SELECT worker, error FROM quilvo_row WHERE state = "
                                            "'unknown' LIMIT 40")) {
            ADD_FAILURE() << "unknown: " << row[0] << ": " << row[1];
        }
    }
    EXPECT_EQ(0, unknownOfTheLiving) << "a worker that lived knows what it sent";
    std::map<std::string, int> received = perRecipient();
    size_t twice = 0;
    for (const auto &entry : received) twice += entry.second > 1;
    EXPECT_EQ(0u, twice) << "recipients with two messages";
    // Not an equality: a message can arrive while its worker is killed before recording the reply.
    // That row ends as unknown, though the simulator has the message.
    EXPECT_GE(static_cast<long long>(received.size()), counts["accepted"]);
    expectAcceptedAtTheSimulator("big");

    // The campaign is finished by now, so loading the same file must add nothing and another
    // worker must find nothing to send. The message count before and after the rerun shows the
    // latter.
    Outcome reload = quilvo({"campaign", "load", "big", "rows.csv", "--json"});
    EXPECT_EQ(0, reload.summary.value("added", -1)) << reload.output;
    const size_t before = m_sim->messages().size();
    std::unique_ptr<ChildProcess> rerun = worker("big", "rerun");
    finish(*rerun, (m_dir.path() / "rerun.out").string());
    EXPECT_EQ(before, m_sim->messages().size()) << "a rerun sends no accepted or unknown row";
}

// Rows are known by their parsed fields and occurrence: the same file
// again, or saved again quoted with CRLF, adds nothing; appended rows add
// themselves. Two campaigns on one database, run at once, stay apart.
TEST_F(CampaignTest, LoadsAddOnlyNewRowsAndCampaignsStayApart) {
    writeRows("a.csv", 0, 100);
    struct Step {
        const char *campaign, *file;
        int added;
    };
    // Order matters, as each count depends on what is already loaded. more.csv holds the 100 rows
    // of a.csv plus 10 new ones and so adds 10; quoted.csv holds the first 100 in another form and
    // adds 0. Campaign a ends with 110 rows and b with 50.
    const Step steps[] = {{"a", "a.csv", 100}, {"a", "a.csv", 0}, {"a", "more.csv", 10},
                          {"a", "quoted.csv", 0}, {"b", "b.csv", 50}};
    std::ofstream quoted("quoted.csv", std::ios::binary);
    quoted << "\"to\",\"templateId\",\"code\"\r\n";
    for (int i = 0; i < 100; ++i) quoted << "\"" << 13700000000LL + i << "\",\"1\",\"" << i << "\"\r\n";
    // Closed here because the stream stays in scope while quilvo reads the file; rows still in its
    // buffer would be missing from the load.
    quoted.close();
    writeRows("more.csv", 0, 100);
    writeRows("more.csv", 100, 10, true);
    // Starts at 1000 so that the two campaigns share no recipient. The check for 160 different
    // recipients, 110 plus 50, relies on it.
    writeRows("b.csv", 1000, 50);
    for (const Step &step : steps) {
        Outcome loaded = quilvo({"campaign", "load", step.campaign, step.file, "--json"});
        EXPECT_EQ(0, loaded.exitCode) << loaded.output;
        EXPECT_EQ(step.added, loaded.summary.value("added", -1)) << step.file << loaded.output;
    }

    std::unique_ptr<ChildProcess> a = worker("a", "a", {"--concurrency", "4"});
    // Started before the first worker is waited for, so that the two campaigns overlap in time.
    std::unique_ptr<ChildProcess> b = worker("b", "b", {"--concurrency", "4"});
    EXPECT_EQ(0, finish(*a, (m_dir.path() / "a.out").string()).exitCode) << readFile("a.out");
    EXPECT_EQ(0, finish(*b, (m_dir.path() / "b.out").string()).exitCode) << readFile("b.out");
    std::map<std::string, int> received = perRecipient();
    EXPECT_EQ(160u, received.size());
    for (const auto &[to, count] : received) EXPECT_EQ(1, count) << to;
    expectAcceptedAtTheSimulator("a");
    expectAcceptedAtTheSimulator("b");

    Outcome status = quilvo({"campaign", "status", "a", "--json"});
    EXPECT_EQ(110, status.summary.value("accepted", -1)) << status.output;
    EXPECT_EQ(0, status.summary.value("pending", -1)) << status.output;
    EXPECT_EQ(0, status.summary.value("secondsLeft", -1)) << status.output;

    ASSERT_EQ(0, quilvo({"campaign", "report", "b", "--out", "b-report.csv"}).exitCode);
    std::ifstream report("b-report.csv");
    std::string line;
    std::getline(report, line);
    EXPECT_EQ("line,to,templateId,state,code,messageId,error", line);
    std::map<std::string, std::string> sent;
    for (const auto &message : m_sim->messages()) sent[message.to] = message.smsMessageSid;
    int lines = 0;
    while (std::getline(report, line)) {
        ++lines;
        const std::string to = std::to_string(13700001000LL + lines - 1);
        EXPECT_EQ(std::to_string(lines + 1) + "," + to + ",1,accepted,0," + sent[to] + ",", line);
    }
    EXPECT_EQ(50, lines);
}

// The campaign rate is one limit for every worker: two workers given the
// same --rate 40 never put more than about 40 messages into any second.
TEST_F(CampaignTest, TheRateHoldsForAllWorkersTogether) {
    writeRows("rows.csv", 0, 160);
    ASSERT_EQ(0, quilvo({"campaign", "load", "slow", "rows.csv"}).exitCode);
    std::unique_ptr<ChildProcess> first = worker("slow", "first", {"--rate", "40"});
    std::unique_ptr<ChildProcess> second = worker("slow", "second", {"--rate", "40"});
    finish(*first, (m_dir.path() / "first.out").string());
    finish(*second, (m_dir.path() / "second.out").string());
    std::vector<std::int64_t> times;
    for (const auto &message : m_sim->messages()) times.push_back(message.timeMs);
    ASSERT_EQ(160u, times.size());
    // Sorted because the window below moves forward only and needs the times in ascending order.
    std::sort(times.begin(), times.end());
    size_t most = 0;
    // Sliding window: for each message j, i is the oldest one less than 1000 ms before it. With
    // times 0, 400, 999 and 1000, the last step moves i to 400 and counts 3. The index i can't
    // pass j, as the difference is then 0.
    for (size_t i = 0, j = 0; j < times.size(); ++j) {
        while (times[j] - times[i] >= 1000) ++i;
        most = std::max(most, j - i + 1);
    }
    // 48 leaves a fifth above the rate of 40 for uneven arrival, while two workers sending 40 each
    // would come near 80. The lower bound of 25 catches a limit split in halves, where one
    // worker's share would be 20.
    EXPECT_LE(most, 48u) << "messages in the busiest second";
    EXPECT_GE(most, 25u) << "the limit is the campaign's, not a share per worker";
}

// Past --db-wait the worker gives up; each call it made is in the database
// or in what it printed.
TEST_F(CampaignTest, ADatabaseAwayPastTheBoundEndsTheWorkerWithNoCallForgotten) {
    writeRows("rows.csv", 0, 2000);
    ASSERT_EQ(0, quilvo({"campaign", "load", "away", "rows.csv"}).exitCode);
    std::unique_ptr<ChildProcess> running =
        worker("away", "away", {"--rate", "200", "--db-wait", "2", "--concurrency", "8"});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits until sending is well under way. At 200 a second the 2000 rows take about 10 s, so
    // most are still unsent when the database stops.
    while (m_sim->messages().size() < 100 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(m_pg->stop());
    Outcome ended = finish(*running, (m_dir.path() / "away.out").string());
    EXPECT_EQ(1, ended.exitCode) << ended.output;
    EXPECT_NE(std::string::npos, ended.output.find("giving up after 2 s")) << ended.output;
    EXPECT_NE(std::string::npos, ended.output.find("stayed away for more than 2 s"))
        << ended.output;
    // Has to come before the query below; the recorded ids can be read only once the server is
    // back. The connection of m_look is renewed inside rows().
    ASSERT_TRUE(m_pg->startAgain());
    std::set<std::string> recorded;
    for (const auto &row : m_look->rows("SELECT message_id FROM quilvo_row WHERE state = "
                                        "'accepted'")) {
        recorded.insert(row[0]);
    }
    const std::vector<quilvo_sim::RecordedMessage> messages = m_sim->messages();
    size_t forgotten = 0, printed = 0;
    for (const auto &message : messages) {
        // A message is accounted for if its row is marked accepted; otherwise the worker's output
        // must name its id. One found in neither place is forgotten.
        if (recorded.count(message.smsMessageSid) != 0) continue;
        const bool said = ended.output.find("message id " + message.smsMessageSid) != std::string::npos;
        printed += said;
        forgotten += !said;
    }
    EXPECT_EQ(0u, forgotten) << "of " << messages.size() << " messages";
    EXPECT_LT(messages.size(), 2000u) << "it stopped sending while the database was away";
}

// A tool older than the tables refuses, naming both versions; a database
// without them says to init first.
TEST_F(CampaignTest, TheSchemaVersionIsChecked) {
    m_look->rows("CREATE DATABASE fresh");
    // Adding a setting this way works with a conninfo of keyword=value pairs; a URL would need its
    // database in the path.
    const std::string fresh = m_pg->conninfo() + " dbname=fresh";
    Outcome before = quilvo({"campaign", "status", "x", "--db", fresh});
    EXPECT_EQ(1, before.exitCode);
    EXPECT_NE(std::string::npos, before.output.find("run quilvo campaign init first"))
        << before.output;
    // previous is the version found before the command ran: 0 in a database without the tables, 1
    // when init is run a second time.
    EXPECT_EQ(0, quilvo({"campaign", "init", "--db", fresh, "--json"}).summary.value("previous", -1));
    EXPECT_EQ(1, quilvo({"campaign", "init", "--db", fresh, "--json"}).summary.value("previous", -1));

    // Changes the fixture's own database, which the commands below reach through QUILVO_DB; the
    // fresh one keeps its version.
    m_look->rows("UPDATE quilvo_schema SET version = 99");
    for (const char *command : {"init", "status"}) {
        std::vector<std::string> args = {"campaign", command};
        if (std::string(command) == "status") args.push_back("x");
        Outcome refused = quilvo(args);
        EXPECT_EQ(1, refused.exitCode) << refused.output;
        EXPECT_NE(std::string::npos, refused.output.find("version 99, newer than this quilvo's "
                                                         "version 1"))
            << refused.output;
    }
}

// What quilvo writes to a terminal (a pseudo-terminal here) until it ends.
std::string onTerminal(const std::vector<std::string> &args) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv failed. _exit skips the exit handlers and the stdio buffers
        // inherited from the test process, which would otherwise run or be written twice.
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (std::chrono::steady_clock::now() > until) break;
        // Wakes up every 200 ms even when the child prints nothing, so that the 60 s deadline
        // above is looked at again.
        if (poll(&ready, 1, 200) <= 0) continue;
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO once the child has gone
        seen.append(buffer, static_cast<size_t>(got));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(master);
    return seen;
}

// --watch: a bar redrawn in place on a terminal until no row is left; plain
// lines on a pipe.
TEST_F(CampaignTest, StatusWatchDrawsALiveBarOnATerminal) {
    writeRows("rows.csv", 0, 300);
    ASSERT_EQ(0, quilvo({"campaign", "load", "w", "rows.csv"}).exitCode);
    // At 150 a second the 300 rows take about 2 s, which gives the watching command time to draw a
    // campaign in progress.
    std::unique_ptr<ChildProcess> running = worker("w", "run", {"--rate", "150"});
    const std::string drawn = onTerminal({QUILVO_CLI_BINARY, "campaign", "status", "w", "--watch"});
    // Carriage return, then the terminal's erase-to-end-of-line sequence, then a bar with at least
    // one '#': the mark of a line redrawn in place.
    EXPECT_NE(std::string::npos, drawn.find("\r\033[K[#")) << drawn;
    EXPECT_NE(std::string::npos, drawn.find("300/300 accepted 300 ")) << drawn;
    EXPECT_NE(std::string::npos, drawn.find("1 workers")) << drawn;
    EXPECT_EQ(0, finish(*running, (m_dir.path() / "run.out").string()).exitCode);

    // The campaign is complete by now, so the watch has no rows to wait for and ends by itself.
    // Its output goes to a file, where no escape character may appear.
    Outcome piped = quilvo({"campaign", "status", "w", "--watch"});
    EXPECT_EQ(0, piped.exitCode);
    EXPECT_EQ(std::string::npos, piped.output.find('\033')) << piped.output;
    EXPECT_NE(std::string::npos, piped.output.find("300/300 accepted 300 failed 0 unknown 0 |"))
        << piped.output;
}

class CampaignLimitedTest : public CampaignTest {
protected:
    double simRateLimit() const override { return 60; }
};

// A platform that answers 429 beyond 60 a second: rows refused so come back
// and are sent later, none failed, nobody twice.
TEST_F(CampaignLimitedTest, RepliesOf429SlowTheCampaignWithoutAFailedRow) {
    writeRows("rows.csv", 0, 240);
    ASSERT_EQ(0, quilvo({"campaign", "load", "limited", "rows.csv"}).exitCode);
    // No --rate is given, so the only limit is the simulator's 60 a second, which the two workers
    // are meant to run into.
    std::unique_ptr<ChildProcess> first = worker("limited", "first");
    std::unique_ptr<ChildProcess> second = worker("limited", "second");
    Outcome one = finish(*first, (m_dir.path() / "first.out").string());
    Outcome two = finish(*second, (m_dir.path() / "second.out").string());
    EXPECT_EQ(0, one.exitCode) << one.output;
    EXPECT_EQ(0, two.exitCode) << two.output;
    // Guards the test itself: without a single row returned after a 429, the checks below would
    // pass without having tried anything.
    EXPECT_GT(one.summary.value("returned", 0) + two.summary.value("returned", 0), 0)
        << "no 429 was met: the case shows nothing";
    std::map<std::string, long long> counts = states("limited");
    EXPECT_EQ(240, counts["accepted"]);
    EXPECT_EQ(0, counts["failed"] + counts["unknown"]);
    std::map<std::string, int> received = perRecipient();
    EXPECT_EQ(240u, received.size());
    for (const auto &[to, count] : received) EXPECT_EQ(1, count) << to;
}

class CampaignPasswordTest : public CampaignTest {
protected:
    bool tcp() const override { return true; }
};

// The password from PGPASSWORD or the pass file only; refused in argv; in
// no message and no log.
TEST_F(CampaignPasswordTest, ThePasswordStaysOutOfArgvMessagesAndLogs) {
    const std::string password = "pg-secret-5d71c0";
    m_look->rows("ALTER ROLE quilvo PASSWORD '" + password + "'");
    const std::string host = "127.0.0.1:" + std::to_string(m_pg->port());
    const std::string url = "postgresql://quilvo@" + host + "/postgres";
    // Leaves --db as the only source of the connection settings for the cases below.
    unsetenv("QUILVO_DB");
    struct Case {
        std::string db, pgpassword;
        int exitCode;
        const char *says;
    };
    const Case cases[] = {
        {"postgresql://quilvo:" + password + "@" + host + "/postgres", "", 2, "never taken from"},
        {"host=127.0.0.1 port=" + std::to_string(m_pg->port()) + " password=" + password, "", 2,
         "never taken from"},
        {url, "wrong-" + password, 1, "password authentication failed"},
        {url, password, 0, ""},
        {url + "?sslmode=disable", password, 0, ""},
    };
    for (const Case &c : cases) {
        if (c.pgpassword.empty()) {
            unsetenv("PGPASSWORD");
        } else {
            setenv("PGPASSWORD", c.pgpassword.c_str(), 1);
        }
        Outcome outcome = quilvo({"campaign", "init", "--db", c.db});
        EXPECT_EQ(c.exitCode, outcome.exitCode) << c.db << "\n" << outcome.output;
        EXPECT_NE(std::string::npos, outcome.output.find(c.says)) << outcome.output;
        // The wrong password contains the right one, so this one search finds either of them in
        // the output.
        EXPECT_EQ(std::string::npos, outcome.output.find(password)) << outcome.output;
    }
    unsetenv("PGPASSWORD");
    {
        std::ofstream pass("pgpass");
        pass << "127.0.0.1:" << m_pg->port() << ":*:quilvo:" << password << "\n";
    }
    // libpq ignores a pass file that group or others can access, so the mode must be narrowed
    // before the file is used.
    std::filesystem::permissions("pgpass", std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write);
    setenv("PGPASSFILE", (m_dir.path() / "pgpass").c_str(), 1);
    setenv("QUILVO_DB", url.c_str(), 1);
    writeRows("rows.csv", 0, 20);
    ASSERT_EQ(0, quilvo({"campaign", "load", "p", "rows.csv"}).exitCode);
    std::unique_ptr<ChildProcess> run = worker("p", "run");
    Outcome sent = finish(*run, (m_dir.path() / "run.out").string());
    EXPECT_EQ(0, sent.exitCode) << sent.output;
    // Searches the whole directory after a real run, including the children's outputs and the
    // state and config folders that SetUp placed there. Only the pass file is left out, as it has
    // to contain the password.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(m_dir.path())) {
        if (!entry.is_regular_file() || entry.path().filename() == "pgpass") continue;
        EXPECT_EQ(std::string::npos, readFile(entry.path()).find(password)) << entry.path();
    }
}

}  // namespace
