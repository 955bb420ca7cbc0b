// The states and retries of the failure table through a real proxy (Debian's
// squid): TLS to scripted servers inside CONNECT tunnels, and the proxy's own
// refusals of CONNECT, which leave nothing sent.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QuilvoRestSDK.h"
#include "RequestStateCheck.h"
#include "pki/TestPki.h"
#include "support/PrivateSquid.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {

using namespace testing_support;


TEST(RequestStateProxyTest, ThroughATunnelTheStatesAreTheServersAndARefusedConnectIsNotSent) {
    const std::string missing = testing_support::squidMissing();
    if (!missing.empty()) GTEST_SKIP() << "no proxy to test through: " << missing;
    testing_support::ScopedTempDir dir;
    const quilvo_pki::KeyAndCert ca = quilvo_pki::makeCertificateAuthority("Quilvo Proxy CA");
    const quilvo_pki::KeyAndCert leaf =
        quilvo_pki::issueServerCertificate(ca, {"localhost"}, {"127.0.0.1"});
    const testing_support::TlsIdentity identity{leaf.keyPem, leaf.certPem};
    std::ofstream("ca.pem") << ca.certPem;

    struct Case {
        const char *what;
        Script script;
        int timeoutMs;
        Expected want;
    };
    const std::vector<Case> cases = {
        {"200", Script().send(platformReply("200 OK", "", "000000")), 30000,
         {QUILVO_OK, kAnswered, false, RowState::kAccepted, 1}},
        {"429", Script().send(platformReply("429 Too Many Requests", "", "")), 30000,
         {QUILVO_ERR_HTTP_REQUEST, kAnswered, true, RowState::kFailed, 3}},
        {"503 with Retry-After",
         Script().send(platformReply("503 Service Unavailable", "Retry-After: 1\r\n", "")),
         30000, {503, kAnswered, true, RowState::kFailed, 3}},
        {"reset after the request was read", Script().reset(), 30000,
         {QUILVO_ERR_HTTP_REQUEST, kMaybeSent, false, RowState::kUnknown, 1}},
        {"silence after the request", Script().holdUntilStopped(), 1500,
         {QUILVO_ERR_HTTP_REQUEST, kMaybeSent, false, RowState::kUnknown, 1}},
    };
    std::vector<std::unique_ptr<ScriptedServer>> servers;
    std::vector<int> tunnelPorts;
    for (const Case &c : cases) {
        servers.push_back(std::make_unique<ScriptedServer>(c.script, identity));
        tunnelPorts.push_back(servers.back()->port());
    }
    PrivateSquid squid({{"bob", "tunnel-pass"}}, tunnelPorts);
    std::string why;
    ASSERT_TRUE(squid.start(why)) << why;
    const std::string proxy = "http://bob:tunnel-pass@127.0.0.1:" + std::to_string(squid.port());

    RetryLines lines;
    auto connect = [&](int port) {
        ASSERT_EQ(QUILVO_OK, init("https://127.0.0.1", port));
        ASSERT_EQ(QUILVO_OK, setCaFile("ca.pem"));
        ASSERT_EQ(QUILVO_OK, setProxy(proxy.c_str()));
        ASSERT_EQ(QUILVO_OK, setAccount("AC1", "proxy-token"));
        ASSERT_EQ(QUILVO_OK, setAppId("app1"));
        ASSERT_EQ(QUILVO_OK, setRetry(3, 0, 20));
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        setTimeout(cases[i].timeoutMs);
        connect(tunnelPorts[i]);
        sendAndCheck(cases[i].what, cases[i].want, lines);
        EXPECT_EQ(cases[i].want.tries, static_cast<int>(servers[i]->requests().size()))
            << cases[i].what;
    }

    // A port outside the tunnel's list: the proxy answers 403 to CONNECT.
    setTimeout(30000);
    ScriptedServer elsewhere(Script().send(platformReply("200 OK", "", "000000")), identity);
    connect(elsewhere.port());
    sendAndCheck("the proxy's 403 to CONNECT", {403, kNotSent, false, RowState::kFailed, 3},
                 lines);
    EXPECT_EQ(0, elsewhere.connectionsAccepted());

    unInit();
    setProxy(nullptr);
    setCaFile(nullptr);
    setRetry(1, 100, 2000);
}

}  // namespace
