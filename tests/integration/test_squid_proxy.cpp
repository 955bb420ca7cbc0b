// The library behind a real HTTP proxy, Debian's squid with basic
// authentication: the nine operations to the simulator through a CONNECT
// tunnel with verified TLS and as plain requests, refusals, a proxy that is
// down, and a kept tunnel.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "QuilvoRestSDK.h"
#include "SimServer.h"
#include "support/PrivateSquid.h"
#include "support/SimHost.h"
#include "support/TempDir.h"

namespace {

using testing_support::countOf;
using testing_support::logText;
using testing_support::PrivateSquid;

// startSim registers these three values with the simulator and useSim hands the same ones to the
// library, so they have to agree.
constexpr char kSid[] = "AC1";
constexpr char kToken[] = "squid-test-token";
constexpr char kAppId[] = "APPSQUID";
constexpr char kUser[] = "alice";
constexpr char kPassword[] = "pr0xy-S3cret";
// Base64 of "alice:pr0xy-S3cret", what a Proxy-Authorization value carries.
constexpr char kCredentials[] = "YWxhP4C6pMDbjBjdLiHyxeH5";

// Returns null when the server does not start, which SetUp turns into a failure. Both simulators
// differ only in tls.
std::unique_ptr<quilvo_sim::Server> startSim(bool tls) {
    quilvo_sim::Options options;
    options.accounts.push_back({kSid, kToken});
    options.appIds.push_back(kAppId);
    options.tls = tls;
    auto server = std::make_unique<quilvo_sim::Server>(options);
    return server->start() ? std::move(server) : nullptr;
}

// Every operation once, with the code each returned.
std::vector<std::pair<std::string, int>> runNineOperations() {
    // Collects the codes instead of checking them, so one failing operation does not hide the
    // others and the caller can name each. The order matters: createSubAccount makes the
    // "through-squid" entry that querySubAccount looks up afterwards.
    std::vector<std::pair<std::string, int>> codes;
    AccountInfoResult account;
    codes.emplace_back("queryAccountInfo", queryAccountInfo(&account));
    SubAccountResult created;
    codes.emplace_back("createSubAccount", createSubAccount(&created, "through-squid"));
    // The array belongs to the caller and has four entries, matching the 4 passed to
    // getSubAccounts as the most it may fill.
    SubAccountInfo entries[4];
    SubAccountListResult list;
    list.subAccounts = entries;
    codes.emplace_back("getSubAccounts", getSubAccounts(&list, 0, 4));
    SubAccountResult found;
    codes.emplace_back("querySubAccount", querySubAccount(&found, "through-squid"));
    BillRecordsResult bills;
    codes.emplace_back("billRecords", billRecords(&bills, "20161110", nullptr));
    const char *data[] = {"428913", "5"};
    TemplateSMSResult sms;
    codes.emplace_back("sendTemplateSMS", sendTemplateSMS(&sms, "13800000000", "1", data, 2));
    CallResult landing;
    codes.emplace_back("landingCall",
                       landingCall(&landing, "13800000000", nullptr, "hello", 2, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    CallResult verify;
    codes.emplace_back("voiceVerify", voiceVerify(&verify, "13800000000", "246810", 3, nullptr,
                                                  nullptr, "zh", nullptr, nullptr, "60"));
    IvrDialResult ivr;
    codes.emplace_back("ivrDial", ivrDial(&ivr, "13800000000", "ivr-user", true, nullptr));
    return codes;
}

class SquidProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = testing_support::squidMissing();
        // GTEST_SKIP returns from SetUp, but TearDown still runs, then with m_squid null. That is
        // why the log scan there tests the pointer.
        if (!missing.empty()) GTEST_SKIP() << "no proxy to test through: " << missing;
        m_tlsSim = startSim(true);
        m_plainSim = startSim(false);
        ASSERT_TRUE(m_tlsSim && m_plainSim) << "the simulators did not start";
        // Only the TLS simulator's port is on the list given to squid.
        // RefusedTunnelEndsWithTheProxysStatus depends on this: a CONNECT to the plain simulator's
        // port is answered with 403.
        m_squid =
            std::make_unique<PrivateSquid>(std::vector<PrivateSquid::User>{{kUser, kPassword}},
                                           std::vector<int>{m_tlsSim->port()});
        std::string why;
        ASSERT_TRUE(m_squid->start(why)) << why;
    }
    // Undoes the settings the tests change through the library's global functions, then scans the
    // logs, so the password check applies to each test of this fixture and not to one alone.
    void TearDown() override {
        unInit();
        setProxy(nullptr);
        setKeepAlive(0);
        setCaFile(nullptr);
        setTimeout(30000);
        setLogLevel(5);
        // No log the run wrote holds the proxy's password or its Base64 form.
        for (const std::string &log :
             {logText(), m_squid ? m_squid->accessLog() : "", m_squid ? m_squid->cacheLog() : ""}) {
            EXPECT_EQ(std::string::npos, log.find(kPassword));
            EXPECT_EQ(std::string::npos, log.find(kCredentials));
            // "alice:" is six bytes and fills exactly eight Base64 characters, so this tail of
            // kCredentials is the password's own encoding. Looking for it alone also finds the
            // password where the user part is missing.
            EXPECT_EQ(std::string::npos, log.find("cHIweHktUzNjcmV0"));
        }
    }
    // The password goes into the URL as it is, without escaping, so a test must pass one free of
    // characters such as "@" or "/".
    std::string proxyUrl(const char *password = kPassword) const {
        return std::string("http://") + kUser + ":" + password +
               "@127.0.0.1:" + std::to_string(m_squid->port());
    }
    void useSim(const quilvo_sim::Server &sim) {
        // An ASSERT in a helper returns from the helper only. The test goes on after a failure
        // here, though it is already marked as failed.
        ASSERT_EQ(QUILVO_OK, testing_support::useSimulator(sim, kSid, kToken, kAppId));
    }

    // Declared first and so destroyed last, after squid and both simulators.
    testing_support::ScopedTempDir m_dir;
    std::unique_ptr<quilvo_sim::Server> m_tlsSim;
    std::unique_ptr<quilvo_sim::Server> m_plainSim;
    std::unique_ptr<PrivateSquid> m_squid;
};

TEST_F(SquidProxyTest, NineOperationsThroughATunnelWithVerifiedTls) {
    useSim(*m_tlsSim);
    ASSERT_EQ(QUILVO_OK, setProxy(proxyUrl().c_str()));
    for (const auto &[name, code] : runNineOperations()) {
        EXPECT_EQ(QUILVO_OK, code) << name << ": " << errorDetail();
    }
    // Counts at the far end of the tunnel, so each operation reached the simulator exactly once,
    // with no repeats.
    EXPECT_EQ(9u, m_tlsSim->requests().size());
    const std::string target = "127.0.0.1:" + std::to_string(m_tlsSim->port());
    const std::string log = logText();
    // Keep-alive is off here, so each operation opens a tunnel of its own and nine CONNECT
    // requests are logged.
    EXPECT_EQ(9u, countOf(log, "outputData={CONNECT " + target + " HTTP/1.1\r\nHost: " + target +
                                   "\r\nProxy-Authorization:\r\n\r\n}"))
        << "each tunnel asked for with the credentials, blanked in the log";
    // The first tunnel makes the full handshake and the other eight resume its session: 9 - 1 = 8.
    EXPECT_EQ(8u, countOf(log, "THttpClient::SynHttpRequestData,ssl session reused\r\n"))
        << "the session of the first tunnel is resumed in the others";
    EXPECT_EQ(9u, countOf(log, ",connect to proxy 127.0.0.1:" + std::to_string(m_squid->port()) +
                                   ",rest ip=127.0.0.1"));
    m_squid->stop();  // squid writes a tunnel's line when it ends
    EXPECT_EQ(9u, countOf(m_squid->accessLog(), "CONNECT " + target + " " + kUser));
}

TEST_F(SquidProxyTest, NineOperationsAsPlainRequestsToTheProxy) {
    useSim(*m_plainSim);
    ASSERT_EQ(QUILVO_OK, setProxy(proxyUrl().c_str()));
    for (const auto &[name, code] : runNineOperations()) {
        EXPECT_EQ(QUILVO_OK, code) << name << ": " << errorDetail();
    }
    // Plain http needs no tunnel: the proxy receives each request itself and passes it on, so here
    // the proxy's effect on the headers can be checked at the simulator.
    ASSERT_EQ(9u, m_plainSim->requests().size());
    for (const auto &request : m_plainSim->requests()) {
        EXPECT_EQ(0u, request.headers.count("Proxy-Authorization"))
            << "the proxy keeps the credentials to itself";
        // The proxy adds Via when it forwards a request, so the header proves that the request did
        // not go to the simulator directly.
        EXPECT_EQ(1u, request.headers.count("Via")) << request.target;
    }
    const std::string log = logText();
    EXPECT_EQ(9u, countOf(log, " HTTP/1.1\r\nProxy-Authorization:\r\nDate:"));
    m_squid->stop();
    const std::string access = m_squid->accessLog();
    // Squid's access log names the authenticated user and then how it reached the target, here by
    // a direct connection to the simulator.
    EXPECT_EQ(9u, countOf(access, " " + std::string(kUser) + " HIER_DIRECT/127.0.0.1")) << access;
}

TEST_F(SquidProxyTest, WrongPasswordGives407) {
    ASSERT_EQ(QUILVO_OK, setProxy(proxyUrl("not-the-password").c_str()));
    // The TLS simulator comes first and the plain one last, because errorDetail after the loop is
    // expected to describe the plain request. The proxy was set before the loop and stays in force
    // through each useSim.
    for (const quilvo_sim::Server *sim : {m_tlsSim.get(), m_plainSim.get()}) {
        useSim(*sim);
        AccountInfoResult rec;
        EXPECT_EQ(407, queryAccountInfo(&rec)) << sim->serverAddress() << ": " << errorDetail();
        EXPECT_EQ(407, rec.statusCode);
        EXPECT_TRUE(sim->requests().empty());
    }
    EXPECT_STREQ("HTTP status 407", errorDetail()) << "the plain request's own reply";
    const std::string log = logText();
    const std::string refused = "[RestClient] THttpClient::SynHttpRequestData,proxy 127.0.0.1:" +
                                std::to_string(m_squid->port()) +
                                " refused CONNECT 127.0.0.1:" + std::to_string(m_tlsSim->port()) +
                                ": HTTP/1.1 407 Proxy Authentication Required\r\n";
    // Only the TLS request uses CONNECT, so the tunnel refusal is logged once, while the line with
    // the http code is logged for both requests.
    EXPECT_EQ(1u, countOf(log, refused)) << log;
    EXPECT_EQ(2u, countOf(log, "TRestClient::synQueryAccountInfo,http code=407\r\n"));
    EXPECT_EQ(std::string::npos, log.find("not-the-password"));
    // Searched without the padding at the end. As "alice:" fills whole Base64 groups, this text
    // would also appear inside the encoded user and password pair.
    EXPECT_EQ(std::string::npos, log.find("bm90LXRoZS1wYXNzd29yZA"));  // its Base64
}

TEST_F(SquidProxyTest, RefusedTunnelEndsWithTheProxysStatus) {
    // An https server on a port squid tunnels to: the plain simulator's.
    ASSERT_EQ(QUILVO_OK, init("https://127.0.0.1", m_plainSim->port()));
    ASSERT_EQ(QUILVO_OK, setAccount(kSid, kToken));
    ASSERT_EQ(QUILVO_OK, setProxy(proxyUrl().c_str()));
    // The refusal line must still be written at this level, one below the 5 that TearDown sets.
    setLogLevel(4);
    AccountInfoResult rec;
    EXPECT_EQ(403, queryAccountInfo(&rec));
    // For a refused tunnel the detail is the proxy's whole status line, unlike the "HTTP status
    // 407" that a plain request gives.
    EXPECT_STREQ("HTTP/1.1 403 Forbidden", errorDetail());
    EXPECT_EQ(
        1u, countOf(logText(), " refused CONNECT 127.0.0.1:" + std::to_string(m_plainSim->port()) +
                                   ": HTTP/1.1 403 Forbidden\r\n"));
}

TEST_F(SquidProxyTest, ProxyThatIsDownGives171302) {
    useSim(*m_tlsSim);
    // Read while squid still runs. After the stop nothing is expected to listen there, so the
    // connect is refused at once.
    const int port = m_squid->port();
    m_squid->stop();
    ASSERT_EQ(QUILVO_OK, setProxy(("http://127.0.0.1:" + std::to_string(port)).c_str()));
    AccountInfoResult rec;
    EXPECT_EQ(QUILVO_ERR_HTTP_REQUEST, queryAccountInfo(&rec));
    EXPECT_STREQ("Connection refused", errorDetail());
    const std::string log = logText();
    EXPECT_NE(std::string::npos,
              log.find("THttpClient::SynHttpRequestData,connect to proxy 127.0.0.1:" +
                       std::to_string(port) + " error\r\n"))
        << log;
    EXPECT_NE(std::string::npos,
              log.find("THttpClient::SynHttpRequestData,reason=Connection refused\r\n"));
    // The library must not fall back to a direct connection when its proxy cannot be reached.
    EXPECT_TRUE(m_tlsSim->requests().empty());
}

TEST_F(SquidProxyTest, KeepAliveReusesOneTunnel) {
    useSim(*m_tlsSim);
    ASSERT_EQ(QUILVO_OK, setProxy(proxyUrl().c_str()));
    ASSERT_EQ(QUILVO_OK, setKeepAlive(30));
    for (int i = 0; i < 4; ++i) {
        AccountInfoResult rec;
        ASSERT_EQ(QUILVO_OK, queryAccountInfo(&rec)) << i << ": " << errorDetail();
    }
    EXPECT_EQ(4u, m_tlsSim->requests().size());
    const std::string log = logText();
    // Each new connection writes one such line, so four requests with a single line mean that
    // three of them reused the connection.
    EXPECT_EQ(1u, countOf(log, ",rest ip=")) << "one connection to the proxy";
    EXPECT_EQ(1u, countOf(log, "outputData={CONNECT ")) << "one tunnel";
    ASSERT_EQ(QUILVO_OK, setKeepAlive(0));  // closes the kept tunnel
    ASSERT_EQ(QUILVO_OK, setKeepAlive(30));

    // Starts with no kept connection, as the tunnel was closed just before, so the plain requests
    // have to open one of their own.
    useSim(*m_plainSim);  // and plain requests on one connection to the proxy
    for (int i = 0; i < 3; ++i) {
        AccountInfoResult rec;
        ASSERT_EQ(QUILVO_OK, queryAccountInfo(&rec)) << i << ": " << errorDetail();
    }
    EXPECT_EQ(3u, m_plainSim->requests().size());
    // The log still holds the first part of the test: one connection for the tunnel and one shared
    // by the three plain requests.
    EXPECT_EQ(2u, countOf(logText(), ",rest ip="));
    m_squid->stop();
    EXPECT_EQ(1u, countOf(m_squid->accessLog(), "CONNECT 127.0.0.1:"));
}

}  // namespace
