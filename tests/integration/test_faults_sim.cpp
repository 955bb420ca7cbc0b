// Each fault kind of the simulator as the library's exported call meets it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QuilvoRestSDK.h"
#include "SimServer.h"
#include "faults/FaultInjector.h"
#include "support/SimHost.h"
#include "support/TempDir.h"

namespace {

using quilvo_sim::FaultKind;
using quilvo_sim::FaultRule;

constexpr char kSid[] = "AC1";
constexpr char kToken[] = "fault-token";

struct FaultCase {
    const char *name;
    FaultRule rule;
    int timeoutMs;  // 0: the library's default
    int expected;
};

// The parameter chooses TLS or plain HTTP. Each case gets its own server with a single fault rule,
// so no fault carries over into the next case.
class FaultedSimTest : public ::testing::TestWithParam<bool> {
protected:
    void startWith(const FaultRule &rule) {
        quilvo_sim::Options options;
        options.accounts.push_back({kSid, kToken});
        options.tls = GetParam();
        options.faults = std::make_shared<quilvo_sim::FaultInjector>(
            quilvo_sim::FaultPlan{std::uint64_t{1}, {rule}});
        m_server = std::make_unique<quilvo_sim::Server>(options);
        ASSERT_TRUE(m_server->start()) << m_server->error();
        ASSERT_EQ(QUILVO_OK, testing_support::useSimulator(*m_server, kSid, kToken));
    }
    void TearDown() override {
        unInit();
        setCaFile(nullptr);
        setTimeout(30000);
    }

    testing_support::ScopedTempDir m_dir;
    std::unique_ptr<quilvo_sim::Server> m_server;
};

// The rule is bound to AccountInfo, the operation behind queryAccountInfo. What value means
// depends on the kind: a status for kHttpStatus, milliseconds for kDelay.
FaultRule rule(FaultKind kind, int value, std::string code = "") {
    FaultRule r;
    r.operation = "AccountInfo";
    r.kind = kind;
    r.value = value;
    r.code = std::move(code);
    return r;
}

TEST_P(FaultedSimTest, EachKindArrivesAsTheCodeTheLibraryMustGive) {
    // The delay of 1000 ms is five times the 200 ms limit, so that call must time out. Chunked and
    // dripped replies are complete, only oddly delivered, and must succeed.
    const FaultCase cases[] = {
        {"platform code", rule(FaultKind::kPlatformCode, 0, "160038"), 0, 160038},
        {"HTTP status", rule(FaultKind::kHttpStatus, 503), 0, 503},
        {"reset before the reply", rule(FaultKind::kReset, 0), 0, QUILVO_ERR_HTTP_REQUEST},
        {"reply cut mid-body", rule(FaultKind::kCut, -1), 0, QUILVO_ERR_NO_RESPONSE},
        {"delay past the time bound", rule(FaultKind::kDelay, 1000), 200, QUILVO_ERR_HTTP_REQUEST},
        {"chunked reply", rule(FaultKind::kChunked, 7), 0, QUILVO_OK},
        {"drip of bytes", rule(FaultKind::kDrip, 1), 0, QUILVO_OK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startWith(c.rule);
        // 0 keeps the default, which TearDown restores after each case, so the 200 ms limit does
        // not reach the slow drip.
        if (c.timeoutMs > 0) {
            ASSERT_EQ(QUILVO_OK, setTimeout(c.timeoutMs));
        }
        AccountInfoResult rec;
        EXPECT_EQ(c.expected, queryAccountInfo(&rec)) << "statusMsg: " << rec.statusMsg;
        EXPECT_EQ(c.expected, rec.statusCode);
        if (c.expected == QUILVO_OK) {
            // The balance arrives intact only if the body was put together correctly from its
            // pieces.
            EXPECT_DOUBLE_EQ(12.5, rec.balance);
        }
        m_server->stop();  // a delayed request is recorded once its answer is written
        // Exactly one request, even after a reset: the library does not send a failed call again.
        ASSERT_EQ(1u, m_server->requests().size());
        // Shows that the fault was really applied; without this, the cases expecting QUILVO_OK
        // would also pass against a faultless server.
        EXPECT_FALSE(m_server->requests().front().fault.empty());
        // Called by hand so that the client goes before its server. The framework calls it once
        // more after the test, so it has to bear running with no client left.
        TearDown();
        m_server.reset();
    }
}

// Bool() yields false and true, so the test runs twice, with names ending in Plain and Tls.
INSTANTIATE_TEST_SUITE_P(PlainAndTls, FaultedSimTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &param) {
                             return param.param ? "Tls" : "Plain";
                         });

}  // namespace
