// Operations from several host threads at once against the simulator, over
// fresh and resumed TLS, kept TLS connections and kept plain ones: every
// call succeeds and every log line is written whole, once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QuilvoRestSDK.h"
#include "SimServer.h"
#include "support/SimHost.h"
#include "support/TempDir.h"
#include "support/ThreadRounds.h"

namespace {

using testing_support::logText;

constexpr int kThreads = 8;
constexpr int kRoundsPerThread = 8;  // each round: one call of every operation
constexpr int kOperations = 3;
constexpr int kCalls = kThreads * kRoundsPerThread * kOperations;
constexpr char kApp[] = "app-threads";

using testing_support::countOf;

using testing_support::failedCallsOfOneRound;

struct Transport {
    const char *name;
    bool tls;
    int keepAliveSeconds;
};

// Names the case in test listings by its name alone.
void PrintTo(const Transport &transport, std::ostream *out) { *out << transport.name; }

class Threads : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        quilvo_sim::Options options;
        quilvo_sim::Account account;
        account.sid = "AC1";
        account.token = "thread-token";
        options.accounts.push_back(account);
        options.appIds.push_back(kApp);
        options.tls = GetParam().tls;
        m_server = std::make_unique<quilvo_sim::Server>(options);
        ASSERT_TRUE(m_server->start()) << m_server->error();
        ASSERT_EQ(QUILVO_OK, testing_support::useSimulator(*m_server, "AC1", "thread-token", kApp));
        ASSERT_EQ(QUILVO_OK, setKeepAlive(GetParam().keepAliveSeconds));
    }
    void TearDown() override {
        unInit();
        setKeepAlive(0);
        setCaFile(nullptr);
    }

    int runAllThreads() {
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&failures] {
                for (int round = 0; round < kRoundsPerThread; ++round) {
                    failures += failedCallsOfOneRound();
                }
            });
        }
        for (auto &thread : threads) thread.join();
        return failures.load();
    }

    testing_support::ScopedTempDir m_dir;
    std::unique_ptr<quilvo_sim::Server> m_server;
};

TEST_P(Threads, MixedOperationsKeepEveryLogLineWhole) {
    EXPECT_EQ(0, runAllThreads());
    const std::string log = logText();
    const std::size_t perOperation = kThreads * kRoundsPerThread;

    // The whole summary line, from its time stamp to its line end.
    const std::string summary =
        " [RestClient] TRestClient::synQueryAccountInfo\xEF\xBC\x8CstatusCode=0,"
        "statusMsg=\xE6\x88\x90\xE5\x8A\x9F,dateCreated=2013-12-26 10:23:45,"
        "dateUpdated=2016-11-03 05:36:27,friendlyName=quilvo-sim account,type=1,status=1,"
        "balance=12.500000\r\n";
    EXPECT_EQ(perOperation, countOf(log, summary));
    EXPECT_EQ(perOperation, countOf(log, "TRestClient::synQueryAccountInfo\xEF\xBC\x8CstatusCode="))
        << "no summary line is duplicated or spliced";
    EXPECT_EQ(
        perOperation,
        countOf(log, "[RestClient] TRestClient::synSendTemplateSMS\xEF\xBC\x8CstatusCode=0,"));

    // The copies of the texts on the wire span lines of their own: each must
    // arrive whole, its closing brace and line ends included.
    const std::size_t replies = countOf(log, "[RestClient] THttpClient::recvHttpResponse,socket=");
    EXPECT_EQ(static_cast<std::size_t>(kCalls), replies) << "one reply copy per call";
    EXPECT_EQ(replies, countOf(log, "</Response>}\r\n\r\n\r\n\r\n\r\n"));
    EXPECT_EQ(static_cast<std::size_t>(kCalls),
              countOf(log, "[RestClient] THttpClient::sendHttpRequestData,m_socket="));
    EXPECT_EQ(0u, countOf(log, "ERR_SYN_HTTP_REQUEST"));

    const std::size_t connects = countOf(log, "THttpClient::SynHttpRequestData,connect to ");
    if (GetParam().keepAliveSeconds > 0) {
        EXPECT_LE(connects, static_cast<std::size_t>(kCalls / 2)) << "connections are reused";
    } else {
        EXPECT_EQ(static_cast<std::size_t>(kCalls), connects);
    }
    if (GetParam().tls && GetParam().keepAliveSeconds == 0) {
        // A thread's later calls start after its first has kept a session;
        // the server may still refuse one that another thread is using.
        EXPECT_GE(countOf(log, "THttpClient::SynHttpRequestData,ssl session reused\r\n"),
                  static_cast<std::size_t>(kCalls / 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, Threads,
                         ::testing::Values(Transport{"ResumedTls", true, 0},
                                           Transport{"KeptTls", true, 30},
                                           Transport{"KeptPlain", false, 30}),
                         [](const ::testing::TestParamInfo<Transport> &param) {
                             return std::string(param.param.name);
                         });

// Every setting changed and the client made anew in a loop while host
// threads run operations over kept and fresh TLS: no call fails for any
// reason but a configuration still being made, and none mixes the settings
// of two configurations (each server knows both accounts, under names that
// say which server and account answered).
class ThreadsConfiguration : public ::testing::Test {
protected:
    struct Config {
        std::size_t server;
        const char *sid, *token, *app, *subSid;
        int keepAlive, timeoutMs, logLevel;
        const char *codePage;
    };

    void SetUp() override {
        for (const char *name : {"one", "two"}) {
            quilvo_sim::Options options;
            for (const char *sid : {"AC1", "AC2"}) {
                quilvo_sim::Account account;
                account.sid = sid;
                account.token = std::string("token-") + sid;
                account.friendlyName = std::string(name) + "-" + sid;
                options.accounts.push_back(account);
            }
            options.appIds = {"app-1", "app-2"};
            options.tls = true;
            m_servers.push_back(std::make_unique<quilvo_sim::Server>(options));
            ASSERT_TRUE(m_servers.back()->start()) << m_servers.back()->error();
        }
        std::filesystem::create_directory("logs-a");
        std::filesystem::create_directory("logs-b");
        // One bundle trusts both servers, so no pairing of a server with the
        // trust of the other is a failure of its own.
        std::ofstream both("both.pem");
        for (const auto &server : m_servers) both << std::ifstream(server->caPemPath()).rdbuf();
    }
    void TearDown() override {
        unInit();
        setLogCallback(nullptr, nullptr);
        setLogDir(nullptr);
        setProxy(nullptr);
        setKeepAlive(0);
        setCaFile(nullptr);
        setTimeout(30000);
        setCodePage("CP936");
        setLogLevel(5);
    }

    // A configuration made the way a host makes one, call by call (an
    // ASSERT here ends only this function: the caller still joins).
    void apply(const Config &c) {
        ASSERT_EQ(QUILVO_OK, unInit());
        const quilvo_sim::Server &server = *m_servers[c.server];
        ASSERT_EQ(QUILVO_OK, init(server.serverAddress().c_str(), server.port()));
        ASSERT_EQ(QUILVO_OK, setCaFile("both.pem"));
        ASSERT_EQ(QUILVO_OK, setKeepAlive(c.keepAlive));
        ASSERT_EQ(QUILVO_OK, setTimeout(c.timeoutMs));
        ASSERT_EQ(QUILVO_OK, setCodePage(c.codePage));
        ASSERT_EQ(QUILVO_OK, setLogLevel(c.logLevel));
        ASSERT_EQ(QUILVO_OK, setAccount(c.sid, c.token));
        ASSERT_EQ(QUILVO_OK, setSubAccount(c.subSid, "sub-token", "voip", "voip-password"));
        ASSERT_EQ(QUILVO_OK, setAppId(c.app));
    }

    std::vector<std::unique_ptr<quilvo_sim::Server>> m_servers;
    testing_support::ScopedTempDir m_dir;
};

std::atomic<int> g_sinkLines{0};

void countLine(int, const char *, const char *, void *) { ++g_sinkLines; }

TEST_F(ThreadsConfiguration, ChangesWhileOperationsRunNeitherCrashNorMix) {
    const Config configs[] = {
        {0, "AC1", "token-AC1", "app-1", "SUB1", 30, 20000, 1, "UTF-8"},
        {1, "AC2", "token-AC2", "app-2", "SUB2", 0, 30000, 5, "CP936"},
        {0, "AC1", "token-AC1", "app-2", "SUB3", 0, 0, 3, "GB18030"},
        {1, "AC2", "token-AC2", "app-1", "SUB4", 30, 25000, 2, "UTF-8"},
    };
    // Server one is only ever configured with AC1, server two with AC2.
    const std::set<std::string> answers = {"one-AC1", "two-AC2"};
    apply(configs[0]);
    // The host's function takes the lines from the start (one at least).
    ASSERT_EQ(QUILVO_OK, setLogCallback(countLine, nullptr));
    ASSERT_EQ(QUILVO_OK, setLogLevel(5));
    ASSERT_EQ(QUILVO_OK, setAppId("app-1"));

    constexpr int kRounds = 6;
    std::atomic<int> running{kThreads};
    std::atomic<int> succeeded{0};
    std::vector<std::string> unexpected(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            unexpected[t] = testing_support::roundsWhileConfiguring(
                [&](const char *name) { return answers.count(name) == 1; }, succeeded, kRounds);
            --running;
        });
    }
    // Bounded: the threads end by their deadline whatever the loop does.
    for (int cycle = 1; running.load() > 0 && cycle < 100000; ++cycle) {
        const Config &c = configs[cycle % 4];
        apply(c);
        // A moment fully configured, so every thread gets calls through.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The server and account stay; only the setting named changes.
        // EXPECT, not ASSERT: the threads must be joined whatever happens.
        EXPECT_EQ(QUILVO_OK, setKeepAlive(c.keepAlive == 0 ? 30 : 0));
        EXPECT_EQ(QUILVO_OK, setCaFile("both.pem"));
        EXPECT_EQ(QUILVO_OK, setCodePage(c.codePage));
        // No proxy either way: the setting is replaced, the route is not.
        EXPECT_EQ(QUILVO_OK, setProxy(nullptr));
        EXPECT_EQ(QUILVO_ERR_PROXY, setProxy("ftp://proxy:1"));
        EXPECT_EQ(QUILVO_OK, setLogDir(cycle % 2 == 0 ? "logs-a" : "logs-b"));
        EXPECT_EQ(QUILVO_OK, cycle % 3 == 0 ? setLogCallback(countLine, nullptr)
                                            : setLogCallback(nullptr, nullptr));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto &thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ("", unexpected[t]) << "thread " << t;
    EXPECT_GT(succeeded.load(), 0);

    EXPECT_GT(g_sinkLines.load(), 0) << "the callback took lines while it was set";

    // The configuration made last is the one later calls see, and a
    // callback once replaced takes no line.
    ASSERT_EQ(QUILVO_OK, setLogCallback(nullptr, nullptr));
    const int sunk = g_sinkLines.load();
    apply(configs[1]);
    AccountInfoResult last;
    ASSERT_EQ(QUILVO_OK, queryAccountInfo(&last)) << last.statusMsg;
    EXPECT_STREQ("two-AC2", last.friendlyName);
    EXPECT_EQ(sunk, g_sinkLines.load());
}

}  // namespace
