// Operations from several host threads at once against the simulator, over
// fresh and resumed TLS, kept TLS connections and kept plain ones: every
// call succeeds and every log line is written whole, once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "QuilvoRestSDK.h"
#include "SimServer.h"
#include "support/SimHost.h"
#include "support/TempDir.h"

namespace {

using testing_support::logText;

constexpr int kThreads = 8;
constexpr int kRoundsPerThread = 8;  // each round: one call of every operation
constexpr int kOperations = 3;
constexpr int kCalls = kThreads * kRoundsPerThread * kOperations;
constexpr char kApp[] = "app-threads";

using testing_support::countOf;

// One round of the operations a host mixes, on the calling thread.
int failedCallsOfOneRound() {
    int failed = 0;
    AccountInfoResult account;
    if (queryAccountInfo(&account) != QUILVO_OK) ++failed;
    const char *data[] = {"1234", "5"};
    TemplateSMSResult sms;
    if (sendTemplateSMS(&sms, "13800000000", "1", data, 2) != QUILVO_OK) ++failed;
    BillRecordsResult bill;
    if (billRecords(&bill, "20161110", nullptr) != QUILVO_OK) ++failed;
    return failed;
}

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

}  // namespace
