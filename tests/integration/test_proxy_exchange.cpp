// The exchange through a proxy, against scripted proxies that send exactly
// the bytes a case needs: what goes to the proxy, and every way its answer
// can go wrong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "QuilvoRestSDK.h"
#include "support/HttpReplies.h"
#include "support/Platform.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {

using testing_support::logText;
using testing_support::Script;
using testing_support::ScriptedServer;

const char *const kHttpFailureGbk =
    "\xC7\xEB\xC7\xF3\xB7\xFE\xCE\xF1\xC6\xF7\xCA\xA7\xB0\xDC\xA3\xAC"
    "http\xD0\xAD\xD2\xE9\xB1\xEA\xD7\xBC\xB4\xED\xCE\xF3";
// "u@x:p:w", the decoded user and password of kProxyCredentials.
constexpr char kProxyCredentials[] = "u%40x:p%3Aw";
// The constant keeps the scheme name in front, so the log checks skip six characters and search
// for the encoded credentials alone.
constexpr char kBasic[] = "Basic dUB4OnA6dw==";

// Runs account queries through a proxy that lives for one call and keeps what the proxy received.
// The proxy answers in place of the server, so the server's name need not exist.
class ProxyExchangeTest : public ::testing::Test {
protected:
    // Proxy and timeout are library settings that outlast a test, and the fault cases leave the
    // timeout at 300 ms.
    void TearDown() override {
        unInit();
        setProxy(nullptr);
        setTimeout(30000);
        setLogLevel(5);
    }
    // The account query to `server` through a proxy that plays `script`.
    int query(const Script &script, const char *server, AccountInfoResult &rec) {
        ScriptedServer proxy(script);
        EXPECT_EQ(QUILVO_OK, init(server, 8883));
        EXPECT_EQ(QUILVO_OK, setAccount("AC1", "secret-token"));
        // The user name contains "@" and the password ":", which also separate the parts of a URL,
        // so they are written as %40 and %3A. The library has to decode them before it builds the
        // Basic value.
        const std::string url = std::string("http://") + kProxyCredentials +
                                "@127.0.0.1:" + std::to_string(proxy.port());
        EXPECT_EQ(QUILVO_OK, setProxy(url.c_str()));
        const int code = queryAccountInfo(&rec);
        // Read while the proxy still exists; it is destroyed on return.
        m_request = proxy.lastRequest();
        return code;
    }

    testing_support::ScopedTempDir m_dir;
    std::string m_request;
};

TEST_F(ProxyExchangeTest, ConnectAsksForTheServerByNameWithTheCredentials) {
    AccountInfoResult rec;
    const int code = query(Script().send("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                         "Proxy-Authenticate: Basic realm=\"corp\"\r\n"
                                         "Content-Length: 0\r\n\r\n"),
                           "https://api.example.invalid", rec);
    // The refusal of the proxy is treated like an HTTP status of the server: 407 comes back as
    // 407, and errorDetail holds the proxy's status line.
    EXPECT_EQ(407, code) << errorDetail();
    EXPECT_EQ(407, rec.statusCode);
    EXPECT_STREQ(kHttpFailureGbk, rec.statusMsg);
    EXPECT_STREQ("HTTP/1.1 407 Proxy Authentication Required", errorDetail());
    // The proxy resolves the name: the library does not.
    EXPECT_EQ(std::string("CONNECT api.example.invalid:8883 HTTP/1.1\r\n"
                          "Host: api.example.invalid:8883\r\n"
                          "Proxy-Authorization: ") +
                  kBasic + "\r\n\r\n",
              m_request);
    const std::string log = logText();
    EXPECT_EQ(std::string::npos, log.find(kBasic + 6));
    EXPECT_NE(std::string::npos, log.find("Proxy-Authorization:\r\n\r\n}"));
}

TEST_F(ProxyExchangeTest, PlainRequestGoesToTheProxyWithTheCredentials) {
    AccountInfoResult rec;
    // For plain http there is no CONNECT: the request itself goes to the proxy, and the proxy's
    // answer is taken as the server's.
    EXPECT_EQ(QUILVO_OK, query(Script().send(testing_support::okReply(
                                   "<Response><statusCode>000000</statusCode></Response>")),
                               "http://api.example.invalid", rec))
        << errorDetail();
    EXPECT_EQ(0u, m_request.find("GET http://api.example.invalid:8883/2013-12-26/Accounts/AC1/"
                                 "AccountInfo?sig="))
        << m_request;
    // The proxy header stands directly after the request line, ahead of Date, and the log copy
    // below keeps that place with an empty value.
    EXPECT_NE(
        std::string::npos,
        m_request.find(" HTTP/1.1\r\nProxy-Authorization: " + std::string(kBasic) + "\r\nDate:"));
    EXPECT_NE(std::string::npos, m_request.find("\r\nHost:api.example.invalid:8883\r\n"));
    const std::string log = logText();
    EXPECT_EQ(std::string::npos, log.find(kBasic + 6));
    EXPECT_NE(std::string::npos, log.find(" HTTP/1.1\r\nProxy-Authorization:\r\nDate:"));
}

TEST_F(ProxyExchangeTest, ProxyFaultsEndAs171302WithTheirReason) {
    // The time bound only where the proxy makes it run out.
    struct Case {
        const char *what;
        Script script;
        int timeoutMs;
        const char *detail;
    } cases[] = {
        {"not HTTP", Script().send("SSH-2.0-OpenSSH\r\n\r\n"), 30000,
         "the proxy's reply is not HTTP"},
        {"a close without answer", Script(), 30000, "connection closed by the server"},
        {"bytes after the 200", Script().send("HTTP/1.1 200 OK\r\n\r\n\x16\x03\x01"), 30000,
         "the proxy sent bytes after its reply"},
        {"a head without end", Script().send(std::string(20000, 'h')), 30000,
         "the proxy's reply head is too long"},
        {"no answer in time", Script().holdUntilStopped(), 300, "timed out after 300 ms"},
        {"a tunnel that never carries the handshake",
         Script().send("HTTP/1.1 200 Connection established\r\n\r\n").holdUntilStopped(), 300,
         "timed out after 300 ms"},
    };
    // In TLS the client speaks first, so bytes right behind the proxy's 200 cannot belong to the
    // handshake and end the exchange. The 20000 characters contain no blank line, so the head has
    // to be given up by its length. In the last case the tunnel opens and then stays silent, which
    // shows that the time limit covers the handshake too.
    for (Case &c : cases) {
        setTimeout(c.timeoutMs);
        AccountInfoResult rec;
        // The https address matters: it makes the library ask for a tunnel, which is where these
        // faults occur.
        EXPECT_EQ(QUILVO_ERR_HTTP_REQUEST, query(c.script, "https://127.0.0.1", rec)) << c.what;
        EXPECT_STREQ(c.detail, errorDetail()) << c.what;
        EXPECT_NE(std::string::npos, logText().find("THttpClient::SynHttpRequestData,reason=" +
                                                    std::string(c.detail) + "\r\n"))
            << c.what;
    }
}

TEST_F(ProxyExchangeTest, NoEnvironmentVariableMakesAProxy) {
    for (const char *name :
         {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        // Names in both cases point to port 1 on this machine instead of the scripted server, so a
        // library that followed them would not deliver the request below.
        testing_support::setEnvironment(name, "http://127.0.0.1:1");
    }
    ScriptedServer server(Script().send(
        testing_support::okReply("<Response><statusCode>000000</statusCode></Response>")));
    ASSERT_EQ(QUILVO_OK, init("http://127.0.0.1", server.port()));
    ASSERT_EQ(QUILVO_OK, setAccount("AC1", "t"));
    AccountInfoResult rec;
    EXPECT_EQ(QUILVO_OK, queryAccountInfo(&rec)) << errorDetail();
    // The request reached the scripted server directly. The full URL in its first line is no sign
    // of a proxy, since the library writes it that way without one too.
    EXPECT_EQ(0u, server.lastRequest().find("GET http://127.0.0.1:"));
}

}  // namespace
