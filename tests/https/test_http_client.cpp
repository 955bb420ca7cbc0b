/*
 * Drives THttpClient against scripted servers on the loopback addresses and checks the decoded
 * reply, the log text and what the server saw. An exchange makes a new client, which fills
 * m_response; status() and body() read it afterwards. The fixtures build on one another: the base
 * bounds the time, the HTTPS one adds a certificate authority, and the session and keep-alive ones
 * add what outlives a single exchange. Timeout, CA file, log level, resolver cache and connection
 * pool are shared by the process, so a changed setting has to be put back and cache counts are
 * compared with an earlier value.
 */
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "https/AddressDialer.h"
#include "https/ConnectionPool.h"
#include "https/ResolverCache.h"
#include "https/THttpClient.h"
#include "https/TlsContext.h"
#include "https/TransportSettings.h"
#include "log/Log.h"
#include "pki/TestPki.h"
#include "platform/Socket.h"
#include "support/Platform.h"
#include "support/ScriptedServer.h"
#include "support/ServerSocket.h"
#include "support/TempDir.h"

namespace {

using testing_support::kConnectionRefused;
using testing_support::kConnectionReset;
using testing_support::Loopback;
using testing_support::Script;
using testing_support::ScriptedServer;
using testing_support::TlsIdentity;

// Ends after the status line, so a script still has to add its headers and the empty line that
// closes them.
const std::string kOk = "HTTP/1.1 200 OK\r\n";

// Stands for a log line's time in a text given to logHas.
std::string timePattern() { return "\x01"; }

// The pattern with each timePattern() matching a log line's time.
std::string withLogTimes(const std::string &pattern) {
    // The control byte 1 serves as the placeholder because it has no meaning in a pattern and is
    // not expected in log text.
    return std::regex_replace(pattern, std::regex("\x01"), R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
}

// text as a pattern that matches it literally, times aside.
std::string withTimesAsPattern(const std::string &text) {
    // Puts a backslash before each character that is special in a pattern, so "a.b" becomes
    // "a\.b". The placeholder is not special and survives this. The times must be filled in
    // afterwards, or the backslashes and braces of their own pattern would be escaped as well.
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return withLogTimes(std::regex_replace(text, special, R"(\$&)"));
}

// A bound for the tests that expect no timeout: a fault shows up as a failed
// exchange instead of a hung test.
constexpr int kGenerousTimeoutMs = 10000;

// Tests change settings that belong to the whole process, so TearDown restores them even when a
// test stopped early at a failed ASSERT.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { transport::setExchangeTimeoutMs(kGenerousTimeoutMs); }
    void TearDown() override {
        transport::setExchangeTimeoutMs(transport::kDefaultTimeoutMs);
        transport::setTrustedCaFile(nullptr);
        g_logLevel = 5;
    }

    // The client lives for one call, so whatever carries over to the next exchange is process-wide
    // state such as the pool or the TLS sessions. m_response is not cleared here; a test that
    // loops calls freshResponse() first.
    bool exchange(const char *host, int port, const std::string &request, bool https = false) {
        THttpClient client(host, port, https);
        return client.SynHttpRequestData(request.c_str(), static_cast<int>(request.size()),
                                         *m_response);
    }
    bool exchange(const ScriptedServer &server,
                  const std::string &request = "GET / HTTP/1.1\r\n\r\n") {
        return exchange("127.0.0.1", server.port(), request);
    }
    std::string log() const { return testing_support::logText(); }
    // Searches everything log() returns, so a line from an earlier exchange in the same test can
    // match too. Including the server's port in the text ties a check to one exchange.
    bool logHas(const std::string &text) const {
        return std::regex_search(log(), std::regex(withTimesAsPattern(text)));
    }
    // Unlike logHas() this takes a real pattern, so the caller escapes brackets and dots itself.
    // It is for lines whose reason or number varies.
    bool logMatches(const std::string &pattern) const {
        return std::regex_search(log(), std::regex(withLogTimes(pattern)));
    }
    // "(none)" stands for a null body pointer, which is also what a chunked reply of size zero
    // leaves behind.
    std::string body() const {
        return m_response->getData() != nullptr ? m_response->getData() : "(none)";
    }
    int status() const { return m_response->getStatusCode(); }
    // Drops the old reply, so a status or body left by the previous case cannot satisfy the next
    // one.
    void freshResponse() { m_response = std::make_unique<THttpResponse>(); }

    testing_support::ScopedTempDir m_dir;
    std::unique_ptr<THttpResponse> m_response = std::make_unique<THttpResponse>();
};

// A status of 0 means that no reply was decoded, in which case the body is expected to be
// "(none)".
struct ReplyCase {
    const char *name;
    Script script;
    int status;
    const char *body;
};

// Each script keeps the connection open after a complete reply, so only the
// Content-Length can end those receives in time.
TEST_F(HttpClientTest, ReceivesTheReplyToItsEnd) {
    // The pauses force separate reads at awkward places: inside a header name, between CR and LF,
    // inside a chunk. The row with many chunks also sends Content-Length: 1, which must give way
    // to the chunked framing: 2, 1 and 1 bytes make "body".
    const std::vector<ReplyCase> cases = {
        {"content-length, kept open",
         Script().send(kOk + "Content-Length:4\r\n\r\nbody").holdUntilStopped(), 200, "body"},
        {"no content-length, then close", Script().send(kOk + "Content-Type:text/xml\r\n\r\n<a/>"),
         200, "<a/>"},
        {"split header line, kept open",
         Script()
             .send(kOk + "Conte")
             .pause(60)
             .send("nt-Length: 4\r")
             .pause(60)
             .send("\n\r\nbo")
             .pause(60)
             .send("dy")
             .holdUntilStopped(),
         200, "body"},
        {"lower-case names, kept open",
         Script().send("HTTP/1.1 404 Not Found\r\ncontent-length:3\r\n\r\nnot").holdUntilStopped(),
         404, "not"},
        {"bare line feeds, kept open",
         Script().send("HTTP/1.1 200 OK\nContent-Length: 4\n\nbody").holdUntilStopped(), 200,
         "body"},
        {"chunked, one chunk, kept open",
         Script()
             .send(kOk + "Transfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\n\r\n")
             .holdUntilStopped(),
         200, "body"},
        {"chunked, many chunks split across reads, extensions and trailers, kept open",
         Script()
             .send(kOk + "Transfer-Encoding: chunked\r\nContent-Length: 1\r\n\r\n2;x=y\r\nbo")
             .pause(60)
             .send("\r\n1\r")
             .pause(60)
             .send("\nd\r\n1\r\ny\r\n0\r\nX-Sum: 4\r\n")
             .pause(60)
             .send("\r\n")
             .holdUntilStopped(),
         200, "body"},
        {"chunked, zero-size body, kept open",
         Script().send(kOk + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n").holdUntilStopped(), 200,
         "(none)"},
        {"chunked, malformed size, kept open",
         Script().send(kOk + "Transfer-Encoding: chunked\r\n\r\nxyz\r\n").holdUntilStopped(), 0,
         "(none)"},
        {"chunked, cut short by the close",
         Script().send(kOk + "Transfer-Encoding: chunked\r\n\r\n4\r\nbo"), 0, "(none)"},
        {"close without answer", Script(), 0, "(none)"},
        {"undecodable status", Script().send("HTTP/1.1 429 Too Many\r\n\r\n"), 0, "(none)"},
    };
    for (const ReplyCase &c : cases) {
        ScriptedServer server(c.script);
        freshResponse();
        // True even for the rows that expect status 0: the call reports that sending and receiving
        // ran to their end, not that the reply made sense. A caller has to look at the status as
        // well.
        EXPECT_TRUE(exchange(server)) << c.name << "\n" << log();
        EXPECT_EQ(c.status, status()) << c.name;
        EXPECT_EQ(c.body, body()) << c.name;
        EXPECT_EQ("GET / HTTP/1.1\r\n\r\n", server.lastRequest()) << c.name;
    }
    EXPECT_TRUE(g_wsaStarted);
}

TEST_F(HttpClientTest, TakesAtMost1048575BytesOfAReply) {
    // Announces and sends more than the client takes, then keeps the connection open, so the
    // client has to stop at its own limit.
    const std::string head = kOk + "Content-Length:2000000\r\n\r\n";
    ScriptedServer server(Script().send(head + std::string(2000000, 'b')).holdUntilStopped());
    ASSERT_TRUE(exchange(server)) << log();
    EXPECT_EQ(200, status());
    // The limit covers headers and body together. The head is 43 bytes (17 for the status line, 24
    // for the length header, 2 for the empty line), which leaves 1048532 bytes of body.
    EXPECT_EQ(1048575 - head.size(), std::string(body()).size());
    EXPECT_TRUE(logHas("THttpClient::recvHttpResponse,socket="));
    EXPECT_TRUE(logHas(",recvlen=1048575, receive message={HTTP/1.1 200 OK"));
}

// The chunked body is capped like any other: a reply whose framing runs past
// the receive buffer does not decode.
TEST_F(HttpClientTest, ChunkedBodyOverTheCapDoesNotDecode) {
    std::string chunks;
    // 128 chunks of 0x2000 (8192) bytes are 1048576 bytes of data, one more than the buffer of
    // 1048575 even before the framing is counted.
    for (int i = 0; i < 128; ++i) chunks += "2000\r\n" + std::string(0x2000, 'c') + "\r\n";
    ScriptedServer server(
        Script().send(kOk + "Transfer-Encoding: chunked\r\n\r\n" + chunks + "0\r\n\r\n"));
    ASSERT_TRUE(exchange(server)) << log();
    // A body cut at the cap under Content-Length is still handed over, as in the test before; a
    // chunked one without its last chunk is not, and the status stays 0.
    EXPECT_EQ(0, status());
    EXPECT_EQ("(none)", body());
}

TEST_F(HttpClientTest, FailsWhenItCannotConnect) {
    namespace server_socket = testing_support::server_socket;
    int port = 0;
    // Listening and closing again yields a port number that was free a moment ago, so a connect to
    // it is refused at once.
    const int closed = server_socket::listenLoopback(false, &port);
    ASSERT_NE(-1, closed);
    server_socket::closeSocket(closed);

    EXPECT_FALSE(exchange("127.0.0.1", port, "GET / HTTP/1.1\r\n\r\n"));
    // The line with the address is expected although the connect failed; the error line and its
    // reason come in addition to it.
    EXPECT_TRUE(logHas("[RestClient] THttpClient::SynHttpRequestData,connect to 127.0.0.1:" +
                       std::to_string(port) + ",rest ip=127.0.0.1,m_socket="));
    EXPECT_TRUE(logHas("[RestClient] THttpClient::SynHttpRequestData,connect to 127.0.0.1:" +
                       std::to_string(port) + " error\r\n" + timePattern() +
                       " [RestClient] THttpClient::SynHttpRequestData,reason=" +
                       platform::socketErrorText(kConnectionRefused) + "\r\n"))
        << log();

    // The .invalid domain is reserved and does not resolve. The wording of the reason differs
    // between systems, so the pattern accepts any text up to the line's end.
    EXPECT_FALSE(exchange("no-such-host.invalid", 80, "GET / HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(logMatches(
        "\\[RestClient\\] THttpClient::SynHttpRequestData,get address info "
        "error for no-such-host\\.invalid:80\r\n" +
        timePattern() + " \\[RestClient\\] THttpClient::SynHttpRequestData,reason=[^\r]+\r\n"))
        << log();
    EXPECT_FALSE(logHas("no-such-host.invalid:80,rest ip=")) << "nothing to connect to";
}

TEST_F(HttpClientTest, LoggedCopiesKeepNoSecretsAndShortRequestsOnly) {
    // 27 is the length of the element: 10 for the opening tag, 6 for the text and 11 for the
    // closing tag.
    ScriptedServer server(
        Script().send(kOk + "Content-Length:27\r\n\r\n<subToken>s3cr3t</subToken>"));
    const std::string secretBody = "<a><token>t0ken</token><verifyCode>9876</verifyCode></a>";
    ASSERT_TRUE(exchange(server, "POST / HTTP/1.1\r\n\r\n" + secretBody)) << log();
    // The logged copy keeps the tags and loses what stands between them, in the request here and
    // in the reply below.
    EXPECT_TRUE(
        logHas("outputData={POST / HTTP/1.1\r\n\r\n<a><token></token><verifyCode>"
               "</verifyCode></a>}\r\n\r\n\r\n\r\n"))
        << log();
    EXPECT_TRUE(logHas("<subToken></subToken>}")) << log();
    for (const char *secret : {"t0ken", "9876", "s3cr3t"}) {
        EXPECT_FALSE(logHas(secret)) << secret << " reached the log";
    }

    // The two sides of the limit: a request of 2047 bytes is copied to the log, one of 2048 is
    // not.
    for (const std::size_t length : {2047u, 2048u}) {
        ScriptedServer quiet(Script().send(kOk + "Content-Length:0\r\n\r\n"));
        // The fixed parts take 18 bytes, 5 for "GET /" and 13 for the rest, so the padding brings
        // the request to exactly the wanted length.
        const std::string request = "GET /" + std::string(length - 18, 'p') + " HTTP/1.1\r\n\r\n";
        ASSERT_EQ(length, request.size());
        ASSERT_TRUE(exchange(quiet, request));
        EXPECT_EQ(length < 2048, logHas(",msglen=" + std::to_string(length) + ",outputData={"))
            << length;
    }
    // Applies to the rest of this test; TearDown sets the level back to 5.
    g_logLevel = 4;
    ScriptedServer quieter(Script().send(kOk + "\r\n"));
    ASSERT_TRUE(exchange(quieter, "GET /level4 HTTP/1.1\r\n\r\n"));
    EXPECT_FALSE(logHas("/level4")) << "copies are written above level 4 only";
}

// 32 MiB, far more than the socket buffers are expected to take, so the send is still under way
// when the peer closes.
const std::string kHugeRequest(32 * 1024 * 1024, 'x');

// A peer that resets the connection while the request is still going out: the
// reply is still read (the 10054 rule), here finding nothing.
TEST_F(HttpClientTest, ResetDuringTheSendGoesOnToReceive) {
    // A reset is reported under its Windows number, 10054, on each platform, while another error
    // such as a refused connect keeps the system's own number. The log line checked below depends
    // on this.
    EXPECT_EQ(platform::kWsaConnReset, platform::socketErrorFrom(kConnectionReset));
    EXPECT_EQ(kConnectionRefused, platform::socketErrorFrom(kConnectionRefused));

    // Closing with the request unread resets the connection.
    ScriptedServer server{Script()};
    // True because the receive that follows the failed send ends normally; the status of 0 shows
    // that it brought nothing.
    EXPECT_TRUE(exchange(server, kHugeRequest)) << log();
    EXPECT_TRUE(
        logHas("[RestClient] THttpClient::sendHttpRequestData,len=-1,send http message "
               "eroor,Error=10054\r\n" +
               timePattern() + " [RestClient] THttpClient::sendHttpRequestData,reason=" +
               platform::socketErrorText(kConnectionReset) + "\r\n"))
        << log();
    EXPECT_EQ(0, status());
}

// A peer that has closed its side before resetting makes the next send fail
// with EPIPE, which under the default disposition would raise SIGPIPE and end
// this test process.
TEST_F(HttpClientTest, PeerClosingDuringTheSendRaisesNoSignal) {
    if (testing_support::kWindows) GTEST_SKIP() << "Windows raises no signal for a closed peer";
    ScriptedServer server(Script().skipRequest().closeWrite().pause(200));
    // Here the exchange fails, unlike after a reset: error 32 (EPIPE) does not lead on to the
    // receive.
    EXPECT_FALSE(exchange(server, kHugeRequest));
    EXPECT_TRUE(logHas(
        "[RestClient] THttpClient::sendHttpRequestData,len=-1,send http message "
        "eroor,Error=32\r\n" +
        timePattern() +
        " [RestClient] THttpClient::sendHttpRequestData,reason=" + std::strerror(EPIPE) + "\r\n"))
        << log();
}

// The expected line is put together as step, port, after, because the port is known only once the
// server runs.
struct TimeoutCase {
    const char *name;
    Script script;
    bool https;
    const char *step;  // the failing step's line, before the port
    const char *after;
};

TEST_F(HttpClientTest, TimeBoundEndsTheWholeExchange) {
    // The dripping row tells a bound on the whole exchange from one on each read. Its reply has
    // 139 bytes, so at 50 ms each it would take about 7 seconds, yet no single wait comes near 400
    // ms. The handshake row speaks TLS to a server that does not answer.
    const std::vector<TimeoutCase> cases = {
        {"accepts, never answers", Script().holdUntilStopped(), false,
         "receive from 127.0.0.1:", " error"},
        {"drips a byte every 50 ms",
         Script().drip(kOk + "Content-Length:100\r\n\r\n" + std::string(100, 'd'), 50), false,
         "receive from 127.0.0.1:", " error"},
        {"never starts the handshake", Script().skipRequest().holdUntilStopped(), true,
         "ssl connect to 127.0.0.1:", " error"},
    };
    transport::setExchangeTimeoutMs(400);
    for (const TimeoutCase &c : cases) {
        ScriptedServer server(c.script);
        freshResponse();
        EXPECT_FALSE(exchange("127.0.0.1", server.port(), "GET / HTTP/1.1\r\n\r\n", c.https))
            << c.name;
        EXPECT_EQ(0, status()) << c.name << ": a partial reply is not decoded";
        EXPECT_TRUE(logHas("[RestClient] THttpClient::SynHttpRequestData," + std::string(c.step) +
                           std::to_string(server.port()) + c.after + "\r\n" + timePattern() +
                           " [RestClient] THttpClient::SynHttpRequestData,reason=timed out "
                           "after 400 ms\r\n"))
            << c.name << "\n"
            << log();
    }
}

// A resolver's list of addresses, built by hand: no host name here resolves
// to both loopback addresses.
std::vector<platform::TAddress> addressList(const std::vector<const char *> &addresses, int port) {
    // The addresses are resolved one at a time and appended, so the list keeps the order given,
    // which is the order the dialer is tested on.
    std::vector<platform::TAddress> list;
    for (const char *text : addresses) {
        std::vector<platform::TAddress> one;
        std::string reason;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(platform::resolve(text, std::to_string(port), one, reason)) << text << reason;
        list.insert(list.end(), one.begin(), one.end());
    }
    return list;
}

TEST_F(HttpClientTest, EachAddressIsTriedInTurnWithinTheOneBound) {
    struct Case {
        const char *name;
        // The family the server listens on; the same port on the other loopback address has no
        // listener and refuses.
        Loopback server;
        std::vector<const char *> addresses;
        // What the callback must report, in order. When the first address accepts, the second must
        // not appear.
        std::vector<std::string> tried;
        bool connects;
    };
    const std::vector<Case> cases = {
        {"IPv6 refused, IPv4 accepts",
         Loopback::V4,
         {"::1", "127.0.0.1"},
         {"::1", "127.0.0.1"},
         true},
        {"IPv4 refused, IPv6 accepts",
         Loopback::V6,
         {"127.0.0.1", "::1"},
         {"127.0.0.1", "::1"},
         true},
        {"the first accepts", Loopback::V4, {"127.0.0.1", "::1"}, {"127.0.0.1"}, true},
        {"none accepts",
         Loopback::V6,
         {"127.0.0.1", "127.0.0.2"},
         {"127.0.0.1", "127.0.0.2"},
         false},
    };
    for (const Case &c : cases) {
        ScriptedServer server(Script().holdUntilStopped(), c.server);
        const std::vector<platform::TAddress> list = addressList(c.addresses, server.port());
        // One deadline serves the whole list, so further addresses do not add time.
        TDeadline deadline;
        deadline.start(kGenerousTimeoutMs);
        std::vector<std::string> tried;
        const dial::Outcome outcome =
            dial::connectFirst(list, deadline, [&](int, const platform::TAddress &address) {
                tried.push_back(platform::numericAddress(address));
            });
        EXPECT_EQ(c.tried, tried) << c.name;
        EXPECT_EQ(c.connects, outcome.socket != -1) << c.name << ": " << outcome.reason;
        // The connected socket is the caller's, who has to close it.
        if (outcome.socket != -1) platform::closesocket(outcome.socket);
        if (!c.connects) {
            // Both addresses in this row refuse, so the reason must be the text for a refused
            // connect.
            EXPECT_EQ(platform::socketErrorText(kConnectionRefused), outcome.reason) << c.name;
        }
    }
}

// A name is looked up once and then served from the cache, a literal read
// as it stands; a name none of whose addresses accepted is asked again, so
// a server that moved is found.
TEST_F(HttpClientTest, NamesAreCachedUntilTheirConnectFails) {
    // Earlier tests in the process may have left entries in the cache, so the counts below are
    // relative to this one.
    const std::size_t before = resolve::cachedNames();
    // Holding first to the end of the test keeps its memory in use, so the last comparison cannot
    // be misled by a new list placed at the same address.
    std::shared_ptr<const resolve::TAddresses> first, second, literal;
    std::string reason;
    int port = 0;
    {
        // The server lives only in this block; after it the port refuses, which gives the failed
        // connect further down.
        ScriptedServer server(Script().send(kOk + "Content-Length:2\r\n\r\nok"));
        port = server.port();
        ASSERT_TRUE(resolve::lookUp("127.0.0.1", std::to_string(port), literal, reason)) << reason;
        ASSERT_EQ(1u, literal->size());
        EXPECT_EQ("127.0.0.1", platform::numericAddress(literal->front()));
        // The literal takes an entry as well, so localhost makes two, and one remains after the
        // failed connect drops localhost.
        EXPECT_EQ(before + 1, resolve::cachedNames());

        ASSERT_TRUE(exchange("localhost", port, "GET / HTTP/1.1\r\n\r\n")) << log();
        ASSERT_TRUE(resolve::lookUp("localhost", std::to_string(port), first, reason)) << reason;
        ASSERT_TRUE(resolve::lookUp("localhost", std::to_string(port), second, reason)) << reason;
        EXPECT_EQ(first.get(), second.get()) << "the second look-up is the cache's";
        EXPECT_EQ(before + 2, resolve::cachedNames());
    }
    // The cached addresses are tried first and refuse, since the server has gone; that failure is
    // what removes the entry.
    EXPECT_FALSE(exchange("localhost", port, "GET / HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(before + 1, resolve::cachedNames()) << "a failed connect drops the name";
    std::shared_ptr<const resolve::TAddresses> again;
    ASSERT_TRUE(resolve::lookUp("localhost", std::to_string(port), again, reason)) << reason;
    EXPECT_NE(first.get(), again.get()) << "asked afresh";
}

TEST_F(HttpClientTest, Ipv6LiteralInBrackets) {
    ScriptedServer server(Script().send(kOk + "Content-Length:2\r\n\r\nok"), Loopback::V6);
    // The brackets belong to the host as the caller writes it and stay in the logged name, while
    // the address connected to is logged without them.
    ASSERT_TRUE(exchange("[::1]", server.port(), "GET / HTTP/1.1\r\n\r\n")) << log();
    EXPECT_EQ("ok", body());
    EXPECT_TRUE(logHas("THttpClient::SynHttpRequestData,connect to [::1]:" +
                       std::to_string(server.port()) + ",rest ip=::1,m_socket="))
        << log();
}

TEST_F(HttpClientTest, NoBoundWhenZero) {
    transport::setExchangeTimeoutMs(0);
    // A reply 300 ms late must still arrive: 0 means no limit, not a limit that has already run
    // out.
    ScriptedServer server(Script().pause(300).send(kOk + "Content-Length:2\r\n\r\nok"));
    EXPECT_TRUE(exchange(server)) << log();
    EXPECT_EQ("ok", body());
}

// Gives each test an authority of its own and makes the client trust it through a file, since the
// setting takes a path.
class HttpsClientTest : public HttpClientTest {
protected:
    void SetUp() override {
        HttpClientTest::SetUp();
        m_ca = quilvo_pki::makeCertificateAuthority("Quilvo Test CA");
        const std::string caFile = (m_dir.path() / "ca.pem").string();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the next line has it loaded.
        std::ofstream(caFile) << m_ca.certPem;
        ASSERT_TRUE(transport::setTrustedCaFile(caFile.c_str()));
    }
    // Issues a certificate signed by m_ca for just the names and addresses given. An empty list
    // leaves that kind out, which the mismatch tests rely on.
    TlsIdentity identity(const std::vector<std::string> &names,
                         const std::vector<std::string> &addresses,
                         const quilvo_pki::Validity &validity = quilvo_pki::Validity()) {
        const quilvo_pki::KeyAndCert issued =
            quilvo_pki::issueServerCertificate(m_ca, names, addresses, validity);
        return {issued.keyPem, issued.certPem};
    }
    quilvo_pki::KeyAndCert m_ca;
};

TEST_F(HttpsClientTest, VerifiedExchangeSendsTheNameOnly) {
    // One certificate covers the name and both addresses, so the three hosts differ only in how
    // they are checked and in what is sent as SNI.
    const TlsIdentity both = identity({"localhost"}, {"127.0.0.1", "::1"});
    for (const char *host : {"localhost", "127.0.0.1", "[::1]"}) {
        const std::string reply = kOk + "Content-Length:2\r\n\r\nok";
        // A host in brackets needs a server on the IPv6 loopback; the others are served on IPv4.
        const Loopback where = host[0] == '[' ? Loopback::V6 : Loopback::V4;
        ScriptedServer server(Script().send(reply).holdUntilStopped(), both, where);
        EXPECT_TRUE(exchange(host, server.port(), "GET / HTTP/1.1\r\n\r\n", true)) << host << "\n"
                                                                                   << log();
        EXPECT_EQ(200, status()) << host;
        EXPECT_EQ("ok", body()) << host;
        EXPECT_EQ("GET / HTTP/1.1\r\n\r\n", server.lastRequest()) << host;
        EXPECT_EQ(std::string(host) == "localhost" ? "localhost" : "", server.sniName())
            << host << ": an address is never sent as SNI";
    }
}

TEST_F(HttpsClientTest, CertificateMustMatchTheHostAndBeTrusted) {
    struct Case {
        const char *name;
        TlsIdentity server;
        const char *host;
        bool trustCa;
        long verifyResult;  // its text is the reason line's
        Loopback where;
    };
    // Offsets from now in seconds: valid from two days ago until one hour ago.
    const quilvo_pki::Validity expired{-2L * 24 * 60 * 60, -60L * 60};
    const std::vector<Case> cases = {
        {"another name", identity({"other.example"}, {}), "localhost", true,
         X509_V_ERR_HOSTNAME_MISMATCH, Loopback::V4},
        {"name only, reached by address", identity({"localhost"}, {}), "127.0.0.1", true,
         X509_V_ERR_IP_ADDRESS_MISMATCH, Loopback::V4},
        {"another address", identity({}, {"127.0.0.2"}), "127.0.0.1", true,
         X509_V_ERR_IP_ADDRESS_MISMATCH, Loopback::V4},
        {"another IPv6 address", identity({}, {"127.0.0.1", "::2"}), "[::1]", true,
         X509_V_ERR_IP_ADDRESS_MISMATCH, Loopback::V6},
        {"expired", identity({"localhost"}, {}, expired), "localhost", true,
         X509_V_ERR_CERT_HAS_EXPIRED, Loopback::V4},
        {"untrusted authority", identity({"localhost"}, {}), "localhost", false,
         X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, Loopback::V4},
    };
    for (const Case &c : cases) {
        if (!c.trustCa) transport::setTrustedCaFile(nullptr);  // for the cases that follow too
        ScriptedServer server(Script().send(kOk + "Content-Length:0\r\n\r\n"), c.server, c.where);
        EXPECT_FALSE(exchange(c.host, server.port(), "GET / HTTP/1.1\r\n\r\n", true)) << c.name;
        EXPECT_TRUE(logHas("[RestClient] THttpClient::SynHttpRequestData,ssl connect to " +
                           std::string(c.host) + ":" + std::to_string(server.port()) +
                           " error\r\n" + timePattern() +
                           " [RestClient] THttpClient::SynHttpRequestData,reason=" +
                           X509_verify_cert_error_string(c.verifyResult) + "\r\n"))
            << c.name << "\n"
            << log();
        EXPECT_EQ(0, server.connections()) << c.name << ": no request may follow the failure";
    }
}

// The loaded authorities are kept between exchanges; each setting replaces
// them, even for a file of the same name with new contents.
TEST_F(HttpsClientTest, EachCaSettingTakesEffectOnTheNextExchange) {
    const TlsIdentity server = identity({"localhost"}, {});
    const std::string caFile = (m_dir.path() / "ca.pem").string();
    // Starts a server with the same certificate for each attempt, so that the result depends on
    // the authorities the client holds at that moment.
    const auto attempt = [&] {
        ScriptedServer peer(Script().send(kOk + "Content-Length:0\r\n\r\n"), server);
        return exchange("localhost", peer.port(), "GET / HTTP/1.1\r\n\r\n", true);
    };
    EXPECT_TRUE(attempt()) << log();
    // Overwrites the file without setting it again; the authorities already loaded must stay in
    // use.
    std::ofstream(caFile) << quilvo_pki::makeCertificateAuthority("Other CA").certPem;
    EXPECT_TRUE(attempt()) << "the same setting keeps what it loaded";
    ASSERT_TRUE(transport::setTrustedCaFile(caFile.c_str()));
    EXPECT_FALSE(attempt()) << "the new authority does not know the server";
    // Puts the first authority back under the same name, so success shows that the file was read
    // again and not that a name was compared.
    std::ofstream(caFile) << m_ca.certPem;
    ASSERT_TRUE(transport::setTrustedCaFile(caFile.c_str()));
    EXPECT_TRUE(attempt()) << log();
}

// A handshake that ends without success stops the exchange before anything
// is written.
TEST_F(HttpsClientTest, HandshakeCutShortFails) {
    // This server has no TLS identity and closes without reading the client's first handshake
    // message.
    ScriptedServer plain(Script().skipRequest());
    EXPECT_FALSE(exchange("localhost", plain.port(), "GET / HTTP/1.1\r\n\r\n", true));
    EXPECT_TRUE(logHas("THttpClient::SynHttpRequestData,ssl connect to localhost:" +
                       std::to_string(plain.port()) + " error\r\n"))
        << log();
    // Depending on timing, the client sees either an orderly close or a reset, so both reasons are
    // accepted.
    EXPECT_TRUE(
        logMatches("ssl connect to localhost:\\d+ error\r\n\x01 \\[RestClient\\] "
                   "THttpClient::SynHttpRequestData,reason=(connection closed by the "
                   "server|" +
                   platform::socketErrorText(kConnectionReset) + ")\r\n"))
        << log();
    EXPECT_FALSE(logHas("outputData=")) << "nothing may be sent after a failed handshake";
}

TEST_F(HttpsClientTest, PeerClosingDuringTheSendRaisesNoSignal) {
    ScriptedServer server(Script().closeWrite().pause(200), identity({"localhost"}, {}));
    EXPECT_FALSE(exchange("localhost", server.port(), kHugeRequest, true));
    // The error number and reason are left open, as they depend on how the close reaches the TLS
    // layer. That the test gets here at all shows that no signal ended the process.
    EXPECT_TRUE(
        logMatches("\\[RestClient\\] THttpClient::sendHttpRequestData,send https message "
                   "eroor,err=\\d+\r\n\x01 \\[RestClient\\] THttpClient::sendHttpRequestData,"
                   "reason=[^\r]+\r\n"))
        << log();
}

// Resumption is seen in the log line the handshake writes when the server
// took the session back, and in what the shared context keeps.
class TlsSessionTest : public HttpsClientTest {
protected:
    // Counts the line over the whole log text, so a test notes the count beforehand and looks at
    // the difference.
    std::size_t resumptions() const {
        const std::string text = log();
        const std::string line = "THttpClient::SynHttpRequestData,ssl session reused\r\n";
        std::size_t n = 0;
        for (std::size_t at = text.find(line); at != std::string::npos;
             at = text.find(line, at + 1)) {
            ++n;
        }
        return n;
    }
    // Sessions are kept under host and port, with the host as the caller wrote it; get() connects
    // to localhost, so the key has to say the same.
    static bool kept(const ScriptedServer &server) {
        return tls::clientContext()->holdsSession("localhost:" + std::to_string(server.port()));
    }
    bool get(const ScriptedServer &server) {
        freshResponse();
        return exchange("localhost", server.port(), "GET / HTTP/1.1\r\n\r\n", true);
    }
};

TEST_F(TlsSessionTest, NextExchangeResumesWithTicketsAndSessionIds) {
    // The second round limits the server to TLS 1.2, where a session is settled within the
    // handshake. In TLS 1.3 the tickets come after it, so the client must also pick up what
    // arrives along with the reply.
    for (const int version : {0, TLS1_2_VERSION}) {
        TlsIdentity server = identity({"localhost"}, {});
        server.maxTlsVersion = version;
        ScriptedServer peer(Script().send(kOk + "Content-Length:2\r\n\r\nok"), server);
        const std::size_t before = resumptions();
        ASSERT_TRUE(get(peer)) << log();
        EXPECT_TRUE(kept(peer)) << version;
        EXPECT_EQ(before, resumptions()) << "the first handshake is a full one";
        // Two calls, because the second shows that a resumed exchange leaves a usable session
        // behind in its turn.
        for (int call = 0; call < 2; ++call) {
            ASSERT_TRUE(get(peer)) << log();
            EXPECT_EQ("ok", body());
        }
        EXPECT_EQ(before + 2, resumptions()) << version << "\n" << log();
    }
}

TEST_F(TlsSessionTest, AnotherCaSettingStartsAfresh) {
    ScriptedServer peer(Script().send(kOk + "Content-Length:0\r\n\r\n"),
                        identity({"localhost"}, {}));
    ASSERT_TRUE(get(peer)) << log();
    // Path and contents are the same as before; the act of setting the file is enough to drop the
    // kept sessions.
    ASSERT_TRUE(transport::setTrustedCaFile((m_dir.path() / "ca.pem").string().c_str()));
    EXPECT_FALSE(kept(peer));
    ASSERT_TRUE(get(peer)) << log();
    EXPECT_EQ(0u, resumptions()) << "a session verified under other authorities is not offered";
}

TEST_F(TlsSessionTest, FailuresKeepNothing) {
    // The certificate is signed by the trusted authority but names another host, so the failure
    // lies in the host check alone.
    ScriptedServer impostor(Script().send(kOk + "Content-Length:0\r\n\r\n"),
                            identity({"other.example"}, {}));
    EXPECT_FALSE(get(impostor));
    EXPECT_FALSE(kept(impostor)) << "a handshake that failed verification";

    // Answers 400 ms late: well within the first exchange's limit of 10 seconds, but past the 150
    // ms set for the second. The first exchange must succeed, or there would be no session for the
    // timeout to remove.
    ScriptedServer slow(Script().pause(400).send(kOk + "Content-Length:0\r\n\r\n"),
                        identity({"localhost"}, {}));
    ASSERT_TRUE(get(slow)) << log();
    ASSERT_TRUE(kept(slow));
    transport::setExchangeTimeoutMs(150);
    EXPECT_FALSE(get(slow));
    EXPECT_FALSE(kept(slow)) << "an exchange that timed out after resuming";
}

// Keep-alive at the level of one exchange; the request text is the caller's,
// so the tests send what the operations send.
class KeepAliveTest : public HttpsClientTest {
protected:
    // Keep-alive is switched on for these tests only; TearDown sets it back to 0 seconds.
    void SetUp() override {
        HttpsClientTest::SetUp();
        transport::setKeepAliveSeconds(30);
    }
    void TearDown() override {
        // Empties the pool first, so that no connection to this test's servers is left for a later
        // test.
        pool::closeAll();
        transport::setKeepAliveSeconds(0);
        HttpsClientTest::TearDown();
    }
    // Permission to resend belongs to the client object and has to be set before the exchange
    // starts. Over TLS the host must be localhost, the name in the certificate.
    bool send(const ScriptedServer &server, const std::string &request, bool resend = false,
              bool https = false) {
        freshResponse();
        THttpClient client(https ? "localhost" : "127.0.0.1", server.port(), https);
        client.setResendOnStale(resend);
        return client.SynHttpRequestData(request.c_str(), static_cast<int>(request.size()),
                                         *m_response);
    }
    const std::string m_get = "GET /q HTTP/1.1\r\nConnection:keep-alive\r\n\r\n";
    const std::string m_post =
        "POST /p HTTP/1.1\r\nConnection:keep-alive\r\nContent-Length:3\r\n\r\n<a>";
};

// Only a reply that ended exactly at its framing, on HTTP/1.1 and without
// "Connection: close", leaves its connection to the next exchange.
TEST_F(KeepAliveTest, ReplyFramingDecidesReuse) {
    // The connections field is the number of TCP connections that two calls in a row should need:
    // 1 if the first is used again, 2 if not.
    struct Case {
        const char *name;
        Script script;
        const char *body;
        int connections;
        bool https;
    };
    const std::string chunked = kOk + "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n";
    // perConnection(2) has the server answer two requests on one connection. The rows with
    // hold(3000) keep the server's side open after the reply, so a second connection there comes
    // from the client's decision and not from a close by the server.
    const std::vector<Case> cases = {
        {"content-length", Script().send(kOk + "Content-Length:2\r\n\r\nok").perConnection(2), "ok",
         1, false},
        {"content-length over TLS",
         Script().send(kOk + "Content-Length:2\r\n\r\nok").perConnection(2), "ok", 1, true},
        {"chunked", Script().send(chunked).perConnection(2), "ok", 1, false},
        {"no length: ends at the close", Script().send(kOk + "\r\nok"), "ok", 2, false},
        {"Connection: close",
         Script().send(kOk + "Connection: close\r\nContent-Length:2\r\n\r\nok").hold(3000), "ok", 2,
         false},
        {"HTTP/1.0", Script().send("HTTP/1.0 200 OK\r\nContent-Length:2\r\n\r\nok").hold(3000),
         "ok", 2, false},
        {"bytes after the body", Script().send(kOk + "Content-Length:2\r\n\r\nokXY").hold(3000),
         "ok", 2, false},
    };
    for (const Case &c : cases) {
        // Both servers run the row's script, but only the one that fits the https field is
        // contacted.
        ScriptedServer server(c.script, identity({"localhost"}, {}));
        ScriptedServer plain(c.script);
        const ScriptedServer &peer = c.https ? server : plain;
        for (int call = 0; call < 2; ++call) {
            ASSERT_TRUE(send(peer, m_get, false, c.https)) << c.name << "\n" << log();
            EXPECT_EQ(200, status()) << c.name;
            EXPECT_EQ(c.body, body()) << c.name;
        }
        // Closes a connection still held for reuse before the servers' counts are read.
        pool::closeAll();
        EXPECT_EQ(c.connections, peer.connectionsAccepted()) << c.name;
        // connections() counts the exchanges served, so it is 2 even where connectionsAccepted()
        // is 1.
        EXPECT_EQ(2, peer.connections()) << c.name;
    }
}

// A kept connection the server closed while idle is noticed before anything
// is written: even a request that is never resent reaches the server.
TEST_F(KeepAliveTest, ConnectionClosedWhileIdleIsNotUsed) {
    // Without perConnection() the server serves one request and then closes, although the client
    // puts the connection into its pool.
    ScriptedServer server(Script().send(kOk + "Content-Length:2\r\n\r\nok"));
    ASSERT_TRUE(send(server, m_get));
    // Waits up to a second (100 times 10 ms) for the server to count the first exchange as done.
    for (int wait = 0; wait < 100 && server.connections() < 1; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server's close arrives
    // Sent without permission to resend, so success means that the dead connection was recognised
    // before the request was written to it.
    ASSERT_TRUE(send(server, m_post)) << log();
    EXPECT_EQ("ok", body());
    EXPECT_EQ(2, server.connectionsAccepted());
    ASSERT_EQ(2u, server.requests().size());
    EXPECT_EQ(m_post, server.requests()[1]);
}

// The server closes a kept connection just after the request went out:
// only a query is sent again, once, on a fresh connection.
TEST_F(KeepAliveTest, OnlyAQueryIsResentAfterACloseBeforeTheReply) {
    // After its reply the server keeps the connection open for 300 ms and then closes it. A second
    // request sent in that time goes out on a connection that looks alive but gets no answer.
    const Script script = Script().send(kOk + "Content-Length:2\r\n\r\nok").pause(300);
    {
        ScriptedServer server(script);
        ASSERT_TRUE(send(server, m_get));
        // With resending allowed, the close leads to a second connection, and the caller sees an
        // ordinary reply.
        ASSERT_TRUE(send(server, m_get, true)) << log();
        EXPECT_EQ(200, status());
        EXPECT_EQ(2, server.connectionsAccepted());
        EXPECT_EQ(m_get, server.lastRequest());
    }
    {
        ScriptedServer server(script);
        ASSERT_TRUE(send(server, m_get));
        // Ends like a server that closes without answering: the call returns true and the status
        // stays 0, so the caller can tell that the outcome of its POST is unknown.
        EXPECT_TRUE(send(server, m_post, false)) << "the receive ended with the close";
        EXPECT_EQ(0, status()) << "nothing arrived";
        EXPECT_EQ(1, server.connectionsAccepted()) << "the POST is never sent twice";
    }
}

}  // namespace
