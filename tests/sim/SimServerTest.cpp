/*
 * Starts the simulator's HTTP server inside the test process and checks how it answers account
 * requests over the loopback address. A SignedRequest begins as a valid request; a test changes
 * some of its fields, target() and headers() derive the wire form from them, and send() passes
 * that through a new client. The parameterised tests run once over plain HTTP and once over TLS,
 * each with its own server from SetUp. Refusals of a known path are read from the statusCode in
 * the XML body, not from the HTTP status. The other tests cover raw socket bytes, certificate
 * trust, start and stop, and a port already taken.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SimServer.h"
#include "SimTestSupport.h"
#include "StatusCodes.h"

namespace {

using quilvo_sim::SimStatus;
using quilvo_sim::statusInfo;

constexpr char kSid[] = "AC1";
constexpr char kToken[] = "0123456789abcdef0123456789abcdef";

// The first account's name holds an ampersand, a less-than sign and non-ASCII text, so a reply
// that fails to escape or encode it does not parse or compare equal. AC2 exists so that a test can
// name an account the server knows but which is not the one in the path.
quilvo_sim::Options optionsFor(bool tls) {
    quilvo_sim::Options options;
    quilvo_sim::Account account;
    account.sid = kSid;
    account.token = kToken;
    account.friendlyName = "A&B <测试>";
    account.balance = "12.50";
    options.accounts = {account, {"AC2", "another-token"}};
    options.appIds = {"APP1"};
    options.tls = tls;
    return options;
}

// One request as a client would build it; each case changes what it needs.
struct SignedRequest {
    std::string method = "GET";
    // The account appears three times in a request: in the path, in the signed text and in the
    // Authorization header. Each place has its own field so that a test can make them disagree.
    std::string pathSid = kSid;
    std::string operation = "AccountInfo";
    std::string signSid = kSid;
    std::string token = kToken;
    std::string sigTimestamp = sim_test::localTimestamp(0);
    std::string authSid = kSid;
    // Copied from sigTimestamp once, at construction, so this member must stay declared after it.
    // A later change to sigTimestamp does not carry over, which is why the tests that want both
    // times equal assign both.
    std::string authTimestamp = sigTimestamp;
    bool sendSig = true;
    bool lowerCaseSig = false;
    bool sendAuthorization = true;
    bool originForm = false;

    // The digest covers sid, token and timestamp joined without separators. It is computed on each
    // call, so field changes made after construction take effect.
    std::string sig() const {
        std::string hex = sim_test::md5UpperHex(signSid + token + sigTimestamp);
        if (lowerCaseSig) {
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values, which a plain char may hold.
            for (auto &c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return hex;
    }
    // Without a sig the query is left out entirely, question mark included. The origin form is cut
    // from the absolute one at the version segment, so the scheme, host and port go and
    // "/2013-12-26/Accounts/AC1/AccountInfo?sig=..." remains.
    std::string target(const quilvo_sim::Server &server) const {
        std::string query = sendSig ? "?sig=" + sig() : "";
        std::string absolute = sim_test::accountTarget(server, pathSid, operation, query);
        return originForm ? absolute.substr(absolute.find("/2013-12-26")) : absolute;
    }
    // The Authorization value is the base64 of sid, colon and timestamp. It uses authSid and
    // authTimestamp, not the signed ones, so it can contradict the sig.
    httplib::Headers headers() const {
        httplib::Headers h{{"Accept", "application/xml"},
                           {"Content-Type", "application/xml;charset=utf-8"}};
        if (sendAuthorization)
            h.emplace("Authorization", sim_test::base64(authSid + ":" + authTimestamp));
        return h;
    }
};

// The bool parameter is the TLS switch handed to optionsFor().
class SimServerTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // A new server for each test means its list of recorded requests holds just what that test
        // sent.
        m_server = std::make_unique<quilvo_sim::Server>(optionsFor(GetParam()));
        ASSERT_TRUE(m_server->start()) << "error: " << m_server->error();
    }
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so stop() is also reached
    // when start() returned false.
    void TearDown() override { m_server->stop(); }

    // Any method other than POST is sent as a GET. The result is empty when the exchange itself
    // failed, so callers assert on it before they read the status or body.
    httplib::Result send(const SignedRequest &req) {
        auto client = sim_test::clientFor(*m_server);
        if (req.method == "POST") {
            return client->Post(req.target(*m_server).c_str(), req.headers(), "<x/>",
                                "application/xml");
        }
        return client->Get(req.target(*m_server).c_str(), req.headers());
    }

    std::unique_ptr<quilvo_sim::Server> m_server;
};

using sim_test::statusCodeOf;

// One row of the table below: change turns a valid request into the one to send, and expected is
// the status the server must give it.
struct CheckCase {
    const char *name;
    std::function<void(SignedRequest &)> change;
    SimStatus expected;
};

TEST_P(SimServerTest, ChecksEachRequestInTurn) {
    // Rows that aim at one check keep the rest of the request consistent. The unknown account, for
    // example, is set in the path, the sig and the header alike, so only its absence from the
    // options can cause the refusal.
    const CheckCase cases[] = {
        {"valid", [](SignedRequest &) {}, SimStatus::kOk},
        {"origin-form target", [](SignedRequest &r) { r.originForm = true; }, SimStatus::kOk},
        {"4 minutes slow",
         [](SignedRequest &r) {
             // Four minutes, 240 seconds, must lie inside the default window in both directions,
             // while the rows of 3600 seconds further down must lie outside it.
             r.sigTimestamp = r.authTimestamp = sim_test::localTimestamp(-240);
         },
         SimStatus::kOk},
        {"4 minutes fast",
         [](SignedRequest &r) { r.sigTimestamp = r.authTimestamp = sim_test::localTimestamp(240); },
         SimStatus::kOk},
        {"wrong method", [](SignedRequest &r) { r.method = "POST"; }, SimStatus::kWrongMethod},
        {"unknown account", [](SignedRequest &r) { r.pathSid = r.signSid = r.authSid = "AC9"; },
         SimStatus::kUnknownAccount},
        {"no sig", [](SignedRequest &r) { r.sendSig = false; }, SimStatus::kMissingSig},
        {"no Authorization", [](SignedRequest &r) { r.sendAuthorization = false; },
         SimStatus::kBadAuthorization},
        {"Authorization of another account", [](SignedRequest &r) { r.authSid = "AC2"; },
         SimStatus::kBadAuthorization},
        {"wrong token", [](SignedRequest &r) { r.token = "another-token"; },
         SimStatus::kSigMismatch},
        {"signed for another account", [](SignedRequest &r) { r.signSid = "AC2"; },
         SimStatus::kSigMismatch},
        {"lower-case sig", [](SignedRequest &r) { r.lowerCaseSig = true; },
         SimStatus::kSigMismatch},
        {"sig and Authorization times differ",
         [](SignedRequest &r) {
             // Both times are recent enough to pass the window. The sig is made over the second
             // before the one in the header, so a digest computed from the header's time differs
             // and the answer is a mismatch, not a stale time.
             r.authTimestamp = sim_test::localTimestamp(-1);
             r.sigTimestamp = sim_test::localTimestamp(-2);
         },
         SimStatus::kSigMismatch},
        {"month 13", [](SignedRequest &r) { r.sigTimestamp = r.authTimestamp = "20161301053627"; },
         SimStatus::kBadTimestamp},
        {"13 digits", [](SignedRequest &r) { r.sigTimestamp = r.authTimestamp = "2016110305362"; },
         SimStatus::kBadTimestamp},
        {"an hour old",
         [](SignedRequest &r) {
             // The sig is correct for this old time, so the age alone is what gets refused.
             r.sigTimestamp = r.authTimestamp = sim_test::localTimestamp(-3600);
         },
         SimStatus::kStaleTimestamp},
        {"an hour ahead",
         [](SignedRequest &r) {
             r.sigTimestamp = r.authTimestamp = sim_test::localTimestamp(3600);
         },
         SimStatus::kStaleTimestamp},
    };
    for (const auto &c : cases) {
        // Each case starts from a new default request with a current timestamp, so no change leaks
        // from one row into the next.
        SignedRequest req;
        c.change(req);
        auto res = send(req);
        ASSERT_TRUE(res) << c.name << ": " << httplib::to_string(res.error());
        // A refused request is still HTTP 200; the outcome is told by the statusCode in the body.
        EXPECT_EQ(200, res->status) << c.name;
        EXPECT_EQ(statusInfo(c.expected).code, statusCodeOf(res->body))
            << c.name << ": " << res->body;
        // Requests are sent one at a time, so the last record belongs to the case just run.
        // Refused requests must be recorded too, with the same code the client received.
        auto recorded = m_server->requests();
        ASSERT_FALSE(recorded.empty());
        EXPECT_EQ(statusInfo(c.expected).code, recorded.back().statusCode) << c.name;
        // Calling target() again gives the same text, because the timestamps were fixed when the
        // request was built. The recorded target keeps the form that was sent, absolute or origin.
        EXPECT_EQ(req.target(*m_server), recorded.back().target) << c.name;
        // The recorded path is the same for both target forms: no scheme, host or query.
        EXPECT_EQ("/2013-12-26/Accounts/" + req.pathSid + "/AccountInfo", recorded.back().path)
            << c.name;
    }
}

TEST_P(SimServerTest, UnknownPathsAnswer404) {
    // Near misses of a valid operation: a longer name, another letter case and an extra segment in
    // front. The requests are properly signed, so only the path can be at fault.
    for (const char *operation : {"AccountInfoX", "accountinfo", "Nothing/AccountInfo"}) {
        SignedRequest req;
        req.operation = operation;
        auto res = send(req);
        ASSERT_TRUE(res) << operation << ": " << httplib::to_string(res.error());
        EXPECT_EQ(404, res->status) << operation;
    }
    auto client = sim_test::clientFor(*m_server);
    // This path lacks the Accounts segment and the sid, and the request carries no sig. It must
    // get a 404, not a status code about the missing sig.
    auto res = client->Get("/2013-12-26/AccountInfo");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(404, res->status);
}

TEST_P(SimServerTest, AccountReplyHasTheCompleteForm) {
    auto res = send(SignedRequest{});
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ("application/xml;charset=utf-8", res->get_header_value("Content-Type"));
    // Finding the text at position 0 pins the declaration and the root tag as the very start of
    // the body, with no blank or line break between them.
    EXPECT_EQ(0u, res->body.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response>"))
        << res->body;
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(tinyxml2::XML_SUCCESS, doc.Parse(res->body.c_str())) << res->body;
    const tinyxml2::XMLElement *root = doc.RootElement();
    ASSERT_STREQ("Response", root->Name());
    // The children are collected in document order, so an extra, missing or moved element fails
    // the comparison.
    std::vector<std::string> order;
    for (auto *e = root->FirstChildElement(); e; e = e->NextSiblingElement())
        order.push_back(e->Name());
    EXPECT_EQ((std::vector<std::string>{"statusCode", "statusMsg", "Account"}), order);
    EXPECT_STREQ("成功", root->FirstChildElement("statusMsg")->GetText());
    const tinyxml2::XMLElement *account = root->FirstChildElement("Account");
    // friendlyName and balance come back from optionsFor(); the other values are not set there, so
    // the simulator supplies them. The parser has already undone the escaping, hence the plain
    // characters in the name.
    const std::pair<const char *, const char *> expected[] = {
        {"friendlyName", "A&B <测试>"},
        {"dateCreated", "2013-12-26 10:23:45"},
        {"dateUpdated", "2016-11-03 05:36:27"},
        {"type", "1"},
        {"status", "1"},
        {"balance", "12.50"}};
    for (const auto &[name, value] : expected) {
        const tinyxml2::XMLElement *e = account->FirstChildElement(name);
        ASSERT_NE(nullptr, e) << name << " missing in " << res->body;
        EXPECT_STREQ(value, e->GetText()) << name;
    }
}

TEST_P(SimServerTest, FailureRepliesCarryAChineseMessage) {
    SignedRequest req;
    // The rest of the request stays valid, so the failure is the sig mismatch whose message is
    // compared below.
    req.token = "wrong";
    auto res = send(req);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(tinyxml2::XML_SUCCESS, doc.Parse(res->body.c_str())) << res->body;
    const tinyxml2::XMLElement *msg = doc.RootElement()->FirstChildElement("statusMsg");
    ASSERT_NE(nullptr, msg);
    EXPECT_STREQ(statusInfo(SimStatus::kSigMismatch).message, msg->GetText());
    // A refusal must not carry account data.
    EXPECT_EQ(nullptr, doc.RootElement()->FirstChildElement("Account"));
}

// The generator turns false into "Plain" and true into "Tls", so a failing test's name tells which
// transport it used.
INSTANTIATE_TEST_SUITE_P(Transports, SimServerTest, ::testing::Values(false, true),
                         [](const auto &param) { return param.param ? "Tls" : "Plain"; });

// The exact bytes the library sends: absolute target, no blank after the
// colons, Content-Length:0 on a GET.
std::string exchangeRaw(int port, const std::string &request) {
    // Returns whatever was received. The result is empty if the socket, the connection or the send
    // failed, and may be cut short if the peer falls silent.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return "";
    // A receive that waits longer than five seconds fails, so a server that keeps the connection
    // open cannot hang the test.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    // The request counts as sent only if a single send took all of its bytes; otherwise no reply
    // is read.
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        // Reading ends when the peer closes (0) or on an error or timeout (-1). The limit of 1000
        // reads of at most 4096 bytes bounds the reply at about 4 MB.
        for (int reads = 0; reads < 1000; ++reads) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            reply.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return reply;
}

TEST(SimServerWire, AcceptsTheLibrarysRequestText) {
    // Plain HTTP, because exchangeRaw() writes to the socket directly and speaks no TLS.
    quilvo_sim::Server server(optionsFor(false));
    ASSERT_TRUE(server.start()) << "error: " << server.error();
    std::string ts = sim_test::localTimestamp(0);
    std::string port = std::to_string(server.port());
    // The Connection:close header matters to exchangeRaw(), which reads until the server closes;
    // without it the read could last until the timeout.
    std::string request =
        "GET http://127.0.0.1:" + port + "/2013-12-26/Accounts/AC1/AccountInfo?sig=" +
        sim_test::md5UpperHex(std::string(kSid) + kToken + ts) +
        " HTTP/1.1\r\nDate:Thu Nov 03 05:36:27 2016\r\nAccept:application/xml\r\nAuthorization:" +
        sim_test::base64(std::string(kSid) + ":" + ts) + "\r\nHost:127.0.0.1:" + port +
        "\r\nConnection:close\r\nContent-Type:application/xml;charset=utf-8\r\n"
        "Content-Length:0\r\n\r\n";
    std::string reply = exchangeRaw(server.port(), request);
    EXPECT_EQ(0u, reply.find("HTTP/1.1 200 OK\r\n")) << reply;
    EXPECT_NE(std::string::npos, reply.find("<statusCode>000000</statusCode>")) << reply;
    auto recorded = server.requests();
    ASSERT_EQ(1u, recorded.size());
    // These values show that headers without a blank after the colon are split properly, even when
    // the value holds colons itself, as the port and the time of day do.
    EXPECT_EQ("127.0.0.1:" + port, recorded[0].headers["Host"]);
    EXPECT_EQ("Thu Nov 03 05:36:27 2016", recorded[0].headers["Date"]);
}

TEST(SimServerTls, CertificateIsTrustedOnlyThroughTheGeneratedCa) {
    quilvo_sim::Server server(optionsFor(true));
    ASSERT_TRUE(server.start()) << "error: " << server.error();
    httplib::SSLClient untrusting("127.0.0.1", server.port());
    untrusting.enable_server_certificate_verification(true);
    untrusting.set_connection_timeout(5);
    // The handshake should fail, which leaves the result empty instead of holding an HTTP status.
    auto res = untrusting.Get("/");
    EXPECT_FALSE(res) << "a client without the simulator's CA must not verify it";

    // Verification includes the host name, so the certificate must be valid for the address as
    // well as for localhost.
    for (const char *host : {"127.0.0.1", "localhost"}) {
        httplib::SSLClient trusting(host, server.port());
        trusting.set_ca_cert_path(server.caPemPath().c_str());
        trusting.enable_server_certificate_verification(true);
        trusting.set_connection_timeout(5);
        auto ok = trusting.Get("/");
        ASSERT_TRUE(ok) << host << ": " << httplib::to_string(ok.error());
        // No operation lives at the root path. A 404 is enough here, since any HTTP answer proves
        // that the handshake succeeded.
        EXPECT_EQ(404, ok->status);
    }
}

TEST(SimServerLifecycle, CaFileLivesAsLongAsTheServer) {
    std::string path;
    {
        // The inner scope destroys the server before the last check, while path outlives it.
        quilvo_sim::Server server(optionsFor(true));
        ASSERT_TRUE(server.start()) << "error: " << server.error();
        path = server.caPemPath();
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        // A second stop() must do no harm, and the object cannot be started again afterwards.
        server.stop();
        server.stop();
        EXPECT_FALSE(server.start()) << "a stopped server is not restarted";
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "temporary CA file left behind: " << path;
}

TEST(SimServerLifecycle, WindowIsConfigurableAndPortIsReported) {
    quilvo_sim::Options options = optionsFor(false);
    // With 30 seconds, an offset of -5 is accepted and -120 is stale. The default window accepts
    // -240, so the refusal of -120 shows that the option is in force.
    options.timestampWindowSeconds = 30;
    quilvo_sim::Server server(options);
    ASSERT_TRUE(server.start()) << "error: " << server.error();
    EXPECT_GT(server.port(), 0);
    // Without TLS there is no CA file to point to.
    EXPECT_EQ("", server.caPemPath());
    auto client = sim_test::clientFor(server);
    for (const auto &[offset, expected] :
         {std::pair<long, SimStatus>{-5, SimStatus::kOk}, {-120, SimStatus::kStaleTimestamp}}) {
        SignedRequest req;
        req.sigTimestamp = req.authTimestamp = sim_test::localTimestamp(offset);
        auto res = client->Get(req.target(server).c_str(), req.headers());
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(statusInfo(expected).code, statusCodeOf(res->body)) << "offset " << offset;
    }
}

}  // namespace

namespace {

// A listener of another program, one that would share its port if asked.
int foreignListener(int &port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Linux lets two sockets listen on one port only if both set SO_REUSEPORT. This listener sets
    // it, so a server that also did so could end up sharing the port instead of being refused.
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in address is still 0, so bind lets the kernel choose a free one. getsockname then
    // writes the chosen port back into address, and it must come after bind.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

TEST(SimServerLifecycle, RefusesAPortThatIsAlreadyListenedOn) {
    quilvo_sim::Server first(optionsFor(false));
    ASSERT_TRUE(first.start()) << first.error();
    int foreignPort = 0;
    const int foreign = foreignListener(foreignPort);
    ASSERT_GE(foreign, 0);
    // One port is held by another simulator server and the other by a bare socket. Both must be
    // refused with the same message, naming the address and port.
    for (const int taken : {first.port(), foreignPort}) {
        quilvo_sim::Options options = optionsFor(false);
        options.port = taken;
        quilvo_sim::Server second(options);
        EXPECT_FALSE(second.start()) << "port " << taken << " was shared";
        EXPECT_EQ("cannot listen on 127.0.0.1:" + std::to_string(taken) +
                      ": port already in use by another process",
                  second.error());
    }
    ::close(foreign);
}

}  // namespace
