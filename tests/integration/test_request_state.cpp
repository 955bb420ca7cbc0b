// How far a failed request got, whether it was tried again, and what a
// batch may do with it, for each way an exchange can end, over plain TCP and
// TLS: only what cannot have acted is retried, and a request that may have
// reached the server is never sent twice.
#include <gtest/gtest.h>

#include <fstream>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QuilvoRestSDK.h"
#include "RequestStateCheck.h"
#include "pki/TestPki.h"
#include "support/OperationProbe.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {

using namespace testing_support;

const std::string kAccepted = platformReply("200 OK", "", "000000");

enum class Transport { Plain, Tls };

class RequestStateTest : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        m_ca = quilvo_pki::makeCertificateAuthority("Quilvo Retry CA");
        const quilvo_pki::KeyAndCert issued =
            quilvo_pki::issueServerCertificate(m_ca, {"localhost"}, {"127.0.0.1"});
        m_identity = {issued.keyPem, issued.certPem};
        const std::string caFile = (m_dir.path() / "ca.pem").string();
        std::ofstream(caFile) << m_ca.certPem;
        ASSERT_EQ(QUILVO_OK, setCaFile(caFile.c_str()));
        ASSERT_EQ(QUILVO_OK, setRetry(3, 0, 20));
    }
    void TearDown() override {
        unInit();
        setRetry(1, 100, 2000);
        setKeepAlive(0);
        setTimeout(30000);
        setCaFile(nullptr);
    }

    bool tls() const { return GetParam() == Transport::Tls; }
    std::unique_ptr<ScriptedServer> serve(Script script) {
        if (tls()) return std::make_unique<ScriptedServer>(std::move(script), m_identity);
        return std::make_unique<ScriptedServer>(std::move(script));
    }
    void connectTo(const char *host, int port) {
        const std::string address = std::string(tls() ? "https://" : "http://") + host;
        ASSERT_EQ(QUILVO_OK, init(address.c_str(), port));
        ASSERT_EQ(QUILVO_OK, setAccount("AC1", "retry-token"));
        ASSERT_EQ(QUILVO_OK, setAppId("app1"));
    }

    testing_support::ScopedTempDir m_dir;
    quilvo_pki::KeyAndCert m_ca;
    TlsIdentity m_identity;
    RetryLines m_lines;
};

TEST_P(RequestStateTest, EachFailureGivesItsStateAndOnlyWhatCannotHaveActedIsRetried) {
    struct Case {
        const char *what;
        Script script;
        int timeoutMs;
        Expected want;
        int requestsSeen;  // by the server, over every try
    };
    const Case cases[] = {
        {"200 with the platform's success", Script().send(kAccepted), 30000,
         {QUILVO_OK, kAnswered, false, RowState::kAccepted, 1}, 1},
        {"the platform's own code", Script().send(platformReply("200 OK", "", "160032")), 30000,
         {160032, kAnswered, true, RowState::kFailed, 1}, 1},
        {"429", Script().send(platformReply("429 Too Many Requests", "", "")), 30000,
         {QUILVO_ERR_HTTP_REQUEST, kAnswered, true, RowState::kFailed, 3}, 3},
        {"503 with Retry-After in seconds",
         Script().send(platformReply("503 Service Unavailable", "Retry-After: 1\r\n", "")),
         30000, {503, kAnswered, true, RowState::kFailed, 3}, 3},
        {"503 with Retry-After as a past HTTP date",
         Script().send(platformReply("503 Service Unavailable",
                                     "Retry-After: Sun, 06 Nov 1994 08:49:37 GMT\r\n", "")),
         30000, {503, kAnswered, true, RowState::kFailed, 3}, 3},
        {"503 without Retry-After", Script().send(platformReply("503 Service Unavailable", "", "")),
         30000, {503, kAnswered, false, RowState::kUnknown, 1}, 1},
        {"a gateway's 502", Script().send(platformReply("502 Bad Gateway", "", "")), 30000,
         {502, kAnswered, false, RowState::kUnknown, 1}, 1},
        {"200 without Response", Script().send(testing_support::okReply("<html/>")), 30000,
         {QUILVO_ERR_NO_RESPONSE, kAnswered, false, RowState::kUnknown, 1}, 1},
        {"reset after the request was read", Script().reset(), 30000,
         {QUILVO_ERR_HTTP_REQUEST, kMaybeSent, false, RowState::kUnknown, 1}, 1},
        {"closed without an answer", Script(), 30000,
         {QUILVO_ERR_HTTP_REQUEST, kMaybeSent, false, RowState::kUnknown, 1}, 1},
        {"a reply cut short", Script().send(kAccepted.substr(0, kAccepted.size() - 5)), 30000,
         {QUILVO_ERR_NO_RESPONSE, kMaybeSent, false, RowState::kUnknown, 1}, 1},
        {"silence after the request", Script().holdUntilStopped(), 1500,
         {QUILVO_ERR_HTTP_REQUEST, kMaybeSent, false, RowState::kUnknown, 1}, 1},
    };
    for (const Case &c : cases) {
        setTimeout(c.timeoutMs);
        auto server = serve(c.script);
        connectTo("127.0.0.1", server->port());
        sendAndCheck(c.what, c.want, m_lines);
        EXPECT_EQ(c.requestsSeen, static_cast<int>(server->requests().size())) << c.what;
    }
}

TEST_P(RequestStateTest, NothingSentIsRetriedAndSafeToResend) {
    const Expected notSent{QUILVO_ERR_HTTP_REQUEST, kNotSent, false, RowState::kFailed, 3};
    int closedPort = 0;
    { closedPort = ScriptedServer(Script()).port(); }
    connectTo("127.0.0.1", closedPort);
    sendAndCheck("connection refused", notSent, m_lines);

    connectTo("no-such-host.invalid", 8883);
    sendAndCheck("the name does not resolve", notSent, m_lines);

    if (tls()) {
        const quilvo_pki::KeyAndCert stranger = quilvo_pki::issueServerCertificate(
            quilvo_pki::makeCertificateAuthority("Unknown CA"), {"localhost"}, {"127.0.0.1"});
        ScriptedServer server(Script().send(kAccepted), TlsIdentity{stranger.keyPem,
                                                                    stranger.certPem});
        connectTo("127.0.0.1", server.port());
        sendAndCheck("the certificate does not verify", notSent, m_lines);
        EXPECT_EQ(0, server.connections()) << "no request after a failed handshake";
        // The server counts the last failure after the client has seen it.
        for (int i = 0; i < 200 && server.handshakeFailures() < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(3, server.handshakeFailures());
    }
}

TEST_P(RequestStateTest, RetryEndsAtTheFirstAnswerAndArgumentErrorsAreNone) {
    // Refused on each of two tries: the state is the last try's.
    auto server = serve(Script().send(platformReply("429 Too Many Requests", "", "")));
    connectTo("127.0.0.1", server->port());
    ASSERT_EQ(QUILVO_OK, setRetry(2, 0, 0));
    // Refused settings leave the two tries in place.
    const int invalid[][3] = {{0, 0, 0}, {11, 0, 0}, {-1, 0, 0}, {3, -1, 10},
                              {3, 0, -1}, {3, 20, 10}};
    for (const auto &args : invalid) {
        EXPECT_EQ(QUILVO_ERR_RETRY, setRetry(args[0], args[1], args[2]))
            << args[0] << " " << args[1] << " " << args[2];
        EXPECT_NE(std::string::npos, std::string(errorDetail()).find("attempts must be 1 to 10"));
    }
    EXPECT_NE(std::string(errorText(999999)), errorText(QUILVO_ERR_RETRY));
    sendAndCheck("429 twice with two tries",
                 {QUILVO_ERR_HTTP_REQUEST, kAnswered, true, RowState::kFailed, 2}, m_lines);

    TemplateSMSResult rec{};
    EXPECT_EQ(QUILVO_ERR_NULL, sendTemplateSMS(&rec, nullptr, "1", nullptr, 0));
    EXPECT_EQ(kNone, lastRequestState());
    EXPECT_EQ(0, lastRequestRefused());
}

TEST_P(RequestStateTest, AKeptConnectionClosedUnderTheRequest) {
    ASSERT_EQ(QUILVO_OK, setKeepAlive(30));
    const std::string keptReply = platformReply("200 OK", "Connection: keep-alive\r\n", "000000");
    {
        // The server reads the second request on the kept connection and drops it:
        // the request may have been read, so it is not sent again.
        auto server = serve(Script().send(keptReply).perConnection(2).silentAfter(1));
        connectTo("127.0.0.1", server->port());
        sendAndCheck("first request", {QUILVO_OK, kAnswered, false, RowState::kAccepted, 1},
                     m_lines);
        sendAndCheck("a send on the dropped connection",
                     {QUILVO_ERR_HTTP_REQUEST, kMaybeSent, false, RowState::kUnknown, 1}, m_lines);
        EXPECT_EQ(2, static_cast<int>(server->requests().size()));
    }
    {
        // A query may be sent twice: it goes again on a new connection, whose
        // exchange gives the state.
        auto server = serve(Script().send(keptReply).perConnection(2).silentAfter(1));
        connectTo("127.0.0.1", server->port());
        AccountInfoResult account{};
        ASSERT_EQ(QUILVO_OK, queryAccountInfo(&account)) << errorDetail();
        ASSERT_EQ(QUILVO_OK, queryAccountInfo(&account)) << errorDetail();
        EXPECT_EQ(kAnswered, lastRequestState());
        EXPECT_EQ(2, server->connectionsAccepted());
        m_lines.take();
    }
}

TEST_P(RequestStateTest, NoRequestThatMayHaveBeenSentIsEverSentAgain) {
    struct Setting {
        int attempts, firstMs, maxMs, keepAlive;
    };
    // Off, the most tries, the most tries over kept connections.
    const Setting settings[] = {{1, 0, 0, 0}, {10, 0, 0, 0}, {10, 0, 0, 30}};
    const std::pair<const char *, Script> endings[] = {
        {"reset", Script().reset()},
        {"close without an answer", Script()},
        {"half a reply", Script().send(kAccepted.substr(0, 40))},
    };
    for (const Setting &setting : settings) {
        ASSERT_EQ(QUILVO_OK, setRetry(setting.attempts, setting.firstMs, setting.maxMs));
        ASSERT_EQ(QUILVO_OK, setKeepAlive(setting.keepAlive));
        for (const auto &[what, script] : endings) {
            // Every operation but the account query, which a host may send twice.
            for (int op = 1; op < testing_support::kOperationCount; ++op) {
                auto server = serve(script);
                connectTo("127.0.0.1", server->port());
                testing_support::probeOperation(op, {});
                const std::string where = std::string(testing_support::kOperationNames[op]) +
                                          ", " + what + ", attempts " +
                                          std::to_string(setting.attempts);
                EXPECT_EQ(kMaybeSent, lastRequestState()) << where << ": " << errorDetail();
                EXPECT_EQ(1, static_cast<int>(server->requests().size())) << where;
            }
        }
    }
    // Silence until the time bound, with every try the setting allows left.
    setTimeout(1500);
    auto server = serve(Script().holdUntilStopped());
    connectTo("127.0.0.1", server->port());
    testing_support::probeOperation(5, {});
    EXPECT_EQ(kMaybeSent, lastRequestState()) << errorDetail();
    EXPECT_EQ(1, static_cast<int>(server->requests().size()));
    m_lines.take();
}

TEST_P(RequestStateTest, RetriesStayWithinTheOperationsTime) {
    // Each wait is Retry-After capped at 1 s; the third would end past 3 s. A
    // try has about a second to itself, so a loaded machine keeps the count.
    auto server = serve(Script().send(
        platformReply("503 Service Unavailable", "Retry-After: 120\r\n", "")));
    connectTo("127.0.0.1", server->port());
    ASSERT_EQ(QUILVO_OK, setRetry(10, 0, 1000));
    ASSERT_EQ(QUILVO_OK, setTimeout(3000));
    TemplateSMSResult rec{};
    EXPECT_EQ(503, sendTemplateSMS(&rec, "13800000000", "1", nullptr, 0));
    const std::string detail = errorDetail();
    const std::vector<std::string> retries = m_lines.take();
    EXPECT_GE(retries.size(), 1u);
    EXPECT_LE(retries.size(), 2u) << "a wait would have ended past the time";
    EXPECT_NE(std::string::npos, detail.find("; no time left for another)")) << detail;
    ASSERT_FALSE(retries.empty());
    EXPECT_EQ("TRestClient::synSendTemplateSMS,retry 2 of 10 in 1000 ms,reason=HTTP status 503, "
              "Retry-After 120000 ms",
              retries[0]);
}

// Retries on 8 threads at once while the setting changes under them: each
// operation keeps the setting it started with and each thread its own state.
TEST_P(RequestStateTest, RetriesFromEightThreads) {
    auto server = serve(Script().send(platformReply("429 Too Many Requests", "", "")));
    connectTo("127.0.0.1", server->port());
    ASSERT_EQ(QUILVO_OK, setRetry(3, 0, 2));
    constexpr int kThreads = 8;
    constexpr int kCalls = 4;
    std::atomic<int> wrong{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&wrong] {
            for (int i = 0; i < kCalls; ++i) {
                TemplateSMSResult rec{};
                const int code = sendTemplateSMS(&rec, "13800000000", "1", nullptr, 0);
                const std::string detail = errorDetail();
                const bool tried = detail.find(" (2 attempts)") != std::string::npos ||
                                   detail.find(" (3 attempts)") != std::string::npos;
                if (code != QUILVO_ERR_HTTP_REQUEST || lastRequestState() != kAnswered ||
                    lastRequestRefused() != 1 || !tried) {
                    ++wrong;
                }
            }
        });
    }
    std::thread changer([&done] {
        for (int flip = 0; !done; flip = 1 - flip) {
            setRetry(2 + flip, 0, 2);
            std::this_thread::yield();
        }
    });
    for (std::thread &thread : threads) thread.join();
    done = true;
    changer.join();
    EXPECT_EQ(0, wrong.load());
    const int requests = static_cast<int>(server->requests().size());
    EXPECT_GE(requests, kThreads * kCalls * 2);
    EXPECT_LE(requests, kThreads * kCalls * 3);
    m_lines.take();
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, RequestStateTest,
                         ::testing::Values(Transport::Plain, Transport::Tls),
                         [](const ::testing::TestParamInfo<Transport> &param) {
                             return param.param == Transport::Tls ? "Tls" : "Plain";
                         });

}  // namespace
