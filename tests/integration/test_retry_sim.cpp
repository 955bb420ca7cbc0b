// Retries against the simulator: a server that refuses connections for a
// while is reached once it accepts again, and its own 429s and 503s with
// Retry-After are waited out, each message recorded once.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QuilvoRestSDK.h"
#include "SimServer.h"
#include "faults/FaultInjector.h"
#include "support/SimHost.h"
#include "support/TempDir.h"

namespace {

constexpr char kSid[] = "AC1";
constexpr char kToken[] = "retry-token";
constexpr char kApp[] = "app1";

class RetrySimTest : public ::testing::TestWithParam<bool> {
protected:
    void start(quilvo_sim::Options options) {
        options.accounts.push_back({kSid, kToken});
        options.appIds.push_back(kApp);
        options.tls = GetParam();
        m_server = std::make_unique<quilvo_sim::Server>(options);
        ASSERT_TRUE(m_server->start()) << m_server->error();
        ASSERT_EQ(QUILVO_OK, testing_support::useSimulator(*m_server, kSid, kToken, kApp));
    }
    void TearDown() override {
        unInit();
        setRetry(1, 100, 2000);
        setCaFile(nullptr);
        m_server.reset();
    }
    int send() {
        TemplateSMSResult rec{};
        const char *datas[] = {"1"};
        return sendTemplateSMS(&rec, "13800000000", "1", datas, 1);
    }

    testing_support::ScopedTempDir m_dir;
    std::unique_ptr<quilvo_sim::Server> m_server;
};

TEST_P(RetrySimTest, RefusedConnectionsAreNotSentAndRetriedUntilTheServerAcceptsAgain) {
    start({});
    ASSERT_TRUE(m_server->refuseConnectionsFor(1));
    EXPECT_FALSE(m_server->refuseConnectionsFor(1)) << "one refusal at a time";
    EXPECT_EQ(QUILVO_ERR_HTTP_REQUEST, send());
    EXPECT_EQ(QUILVO_REQUEST_NOT_SENT, lastRequestState()) << errorDetail();

    // Waits of up to 800 ms: ten of them outlast the one-second refusal.
    ASSERT_EQ(QUILVO_OK, setRetry(10, 800, 800));
    EXPECT_EQ(QUILVO_OK, send()) << errorDetail();
    EXPECT_EQ(QUILVO_REQUEST_ANSWERED, lastRequestState());
    EXPECT_EQ(1u, m_server->messages().size());
}

TEST_P(RetrySimTest, TheSimulatorsRefusalsAreWaitedOutAndNothingIsSentTwice) {
    quilvo_sim::Options options;
    options.rateLimit = 1;
    start(options);
    ASSERT_EQ(QUILVO_OK, setRetry(4, 0, 1500));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(QUILVO_OK, send()) << i << ": " << errorDetail();
    EXPECT_EQ(3u, m_server->messages().size());
    std::size_t limited = 0;
    for (const auto &request : m_server->requests()) limited += request.httpStatus == 429;
    EXPECT_GT(limited, 0u) << "three messages in under two seconds meet the limit of 1/s";

    ASSERT_EQ(QUILVO_OK, setRetry(1, 0, 0));
    EXPECT_EQ(QUILVO_ERR_HTTP_REQUEST, send()) << "no retry: the 429 is the result";
    EXPECT_EQ(1, lastRequestRefused());
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, RetrySimTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &param) {
                             return param.param ? "Tls" : "Plain";
                         });

}  // namespace
