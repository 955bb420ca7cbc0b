// The shared library (the DLL under Wine) in a host whose threads come and
// go: threads made by the system's own call, each making calls and exiting,
// a thread pool, unInit while calls run, and each thread's error detail.
// Scripted servers answer, so the same cases run on every system.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QuilvoRestSDK.h"
#include "support/HostThread.h"
#include "support/HttpReplies.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {

using testing_support::HostThread;
using testing_support::Script;
using testing_support::ScriptedServer;

constexpr char kAccountReply[] =
    "<Response><statusCode>000000</statusCode><statusMsg>ok</statusMsg>"
    "<Account><friendlyName>scripted</friendlyName></Account></Response>";

// What one thread saw: the code of a call that should succeed, and the
// detail left by a call that fails its argument check.
struct ThreadOutcome {
    int code = -1;
    std::string detail;
};

// A call that succeeds, then one that fails, so the thread ends holding a
// reply document's pools and a non-empty error detail.
ThreadOutcome oneCallAndOneFailure() {
    ThreadOutcome outcome;
    AccountInfoResult account;
    outcome.code = queryAccountInfo(&account);
    TemplateSMSResult sms;
    if (sendTemplateSMS(&sms, nullptr, "1", nullptr, 0) == QUILVO_ERR_NULL) {
        outcome.detail = errorDetail();
    }
    return outcome;
}

class HostThreads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QUILVO_OK, configure()); }
    void TearDown() override { unInit(); }

    int configure() {
        if (const int code = init("http://127.0.0.1", m_server.port())) return code;
        if (const int code = setAccount("AC1", "thread-token")) return code;
        return setAppId("app-threads");
    }

    // Every thread's call succeeded and its failure said why.
    static void expectAll(const std::vector<ThreadOutcome> &outcomes) {
        int failed = 0;
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            if (outcomes[i].code == QUILVO_OK && outcomes[i].detail == "to is null") continue;
            if (++failed <= 3) {
                ADD_FAILURE() << "thread " << i << ": code " << outcomes[i].code << ", detail \""
                              << outcomes[i].detail << "\"";
            }
        }
        EXPECT_EQ(0, failed);
    }

    testing_support::ScopedTempDir m_dir;
    ScriptedServer m_server{Script().send(testing_support::okReply(kAccountReply))};
};

TEST_F(HostThreads, AThousandThreadsEachMakeACallAndExit) {
    constexpr int kThreads = 1000;
    constexpr int kAtOnce = 10;
    std::vector<ThreadOutcome> outcomes(kThreads);
    for (int first = 0; first < kThreads; first += kAtOnce) {
        std::vector<std::unique_ptr<HostThread>> wave;
        for (int i = first; i < first + kAtOnce; ++i) {
            wave.push_back(std::make_unique<HostThread>(
                [&outcomes, i] { outcomes[i] = oneCallAndOneFailure(); }));
        }
    }
    expectAll(outcomes);
    EXPECT_EQ(kThreads, m_server.connections());
    AccountInfoResult after;
    EXPECT_EQ(QUILVO_OK, queryAccountInfo(&after)) << after.statusMsg;
}

TEST_F(HostThreads, ThreadPoolItemsEachMakeACall) {
    constexpr int kItems = 200;
    std::vector<ThreadOutcome> outcomes(kItems);
    testing_support::runOnThreadPool(kItems,
                                     [&outcomes](int i) { outcomes[i] = oneCallAndOneFailure(); });
    expectAll(outcomes);
    EXPECT_EQ(kItems, m_server.connections());
}

// Codes a call may meet while the client is being made anew.
bool whileReconfiguring(int code) {
    return code == QUILVO_OK || code == QUILVO_ERR_NO_CLIENT || code == QUILVO_ERR_SIGN;
}

TEST_F(HostThreads, UnInitAndInitWhileCallsRun) {
    constexpr int kThreads = 8;
    constexpr int kCallsAtMost = 400;
    std::atomic<bool> stop{false};
    std::atomic<int> succeeded{0};
    std::vector<int> unexpected(kThreads, QUILVO_OK);
    {
        std::vector<std::unique_ptr<HostThread>> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.push_back(std::make_unique<HostThread>([&, t] {
                for (int n = 0; n < kCallsAtMost && !stop; ++n) {
                    AccountInfoResult account;
                    const int code = queryAccountInfo(&account);
                    if (code == QUILVO_OK) ++succeeded;
                    if (!whileReconfiguring(code)) unexpected[t] = code;
                }
            }));
        }
        for (int cycle = 0; cycle < 150; ++cycle) {
            EXPECT_EQ(QUILVO_OK, unInit());
            EXPECT_EQ(QUILVO_OK, configure());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stop = true;
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(QUILVO_OK, unexpected[t]) << "thread " << t;
    EXPECT_GT(succeeded.load(), 0);
    AccountInfoResult after;
    EXPECT_EQ(QUILVO_OK, queryAccountInfo(&after)) << after.statusMsg;
}

// Lets a group of threads go on together, round after round.
class Rendezvous {
public:
    explicit Rendezvous(int parties) : m_parties(parties) {}
    // False when the others did not all come within the bound.
    bool meet() {
        std::unique_lock<std::mutex> lock(m_mutex);
        const int round = m_round;
        if (++m_waiting == m_parties) {
            m_waiting = 0;
            ++m_round;
            m_changed.notify_all();
            return true;
        }
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_round != round; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const int m_parties;
    int m_waiting = 0;
    int m_round = 0;
};

TEST_F(HostThreads, EachThreadReadsTheDetailOfItsOwnLastCall) {
    struct Failure {
        int (*call)();
        const char *detail;
    } const failures[] = {
        {[] {
             TemplateSMSResult r;
             return sendTemplateSMS(&r, nullptr, "1", nullptr, 0);
         },
         "to is null"},
        {[] {
             TemplateSMSResult r;
             return sendTemplateSMS(&r, "13800000000", "", nullptr, 0);
         },
         "templateId is empty"},
        {[] {
             SubAccountResult r;
             return createSubAccount(&r, nullptr);
         },
         "friendlyName is null"},
        {[] {
             BillRecordsResult r;
             return billRecords(&r, nullptr, nullptr);
         },
         "date is null"},
        {[] {
             CallResult r;
             return voiceVerify(&r, "13800000000", "", 2, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
         },
         "verifyCode is empty"},
        {[] { return queryAccountInfo(nullptr); }, "outData is null"},
        // A success, which leaves the detail empty, counts as the expected outcome.
        {[] {
             AccountInfoResult r;
             return queryAccountInfo(&r) == QUILVO_OK ? QUILVO_ERR_NULL : QUILVO_OK;
         },
         ""},
    };
    constexpr int kThreads = sizeof failures / sizeof failures[0];
    constexpr int kRounds = 20;
    Rendezvous together(kThreads);
    std::vector<std::string> wrong(kThreads);
    {
        std::vector<std::unique_ptr<HostThread>> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.push_back(std::make_unique<HostThread>([&, t] {
                for (int round = 0; round < kRounds && wrong[t].empty(); ++round) {
                    const Failure &mine = failures[t];
                    if (mine.call() != QUILVO_ERR_NULL) wrong[t] = "the call did not fail";
                    // Every other thread has made its call before this one reads.
                    if (!together.meet()) wrong[t] = "the others did not come";
                    if (wrong[t].empty() && errorDetail() != std::string(mine.detail)) {
                        wrong[t] = std::string("read \"") + errorDetail() + "\"";
                    }
                    if (!together.meet()) wrong[t] = "the others did not come";
                }
            }));
        }
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ("", wrong[t]) << "thread " << t << ", expecting \"" << failures[t].detail << "\"";
    }
}

}  // namespace
