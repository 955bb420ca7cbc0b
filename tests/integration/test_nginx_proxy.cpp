// The library behind a real nginx: TLS terminated by nginx, replies from the
// simulator passed through a body filter, so that they arrive chunked, as
// they do from a proxy in front of any upstream that sends no length.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QuilvoRestSDK.h"
#include "SimServer.h"
#include "nginx/PrivateNginx.h"
#include "pki/TestPki.h"
#include "support/ReferenceSigning.h"
#include "support/TempDir.h"

namespace {

using testing_support::logText;

// The simulator and the library are given the same three values, so the requests signed by one are
// accepted by the other.
constexpr char kSid[] = "AC1";
constexpr char kToken[] = "nginx-test-token";
constexpr char kAppId[] = "APPNGINX";

// sub_filter rewrites the body, so nginx drops the upstream's Content-Length
// and, to an HTTP/1.1 client, answers chunked.
std::string nginxConfig(const std::filesystem::path &dir, int port, int upstreamPort) {
    // The files nginx writes, its pid, error log and temporary directories, are all placed under
    // this directory, so it needs no access to the system's own paths.
    const std::string d = dir.string();
    // With daemon and master process off, nginx stays a single foreground process that its starter
    // can watch and stop. The sub_filter replaces the closing tag with itself: the bytes stay the
    // same, but nginx can no longer promise a length.
    return "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + d +
           "/nginx.pid;\nerror_log " + d +
           "/error.log warn;\n"
           "events { worker_connections 64; }\n"
           "http {\n"
           "  access_log off;\n"
           "  client_body_temp_path " +
           d + "/body;\n  proxy_temp_path " + d + "/proxy;\n  fastcgi_temp_path " + d +
           "/fastcgi;\n  uwsgi_temp_path " + d + "/uwsgi;\n  scgi_temp_path " + d +
           "/scgi;\n"
           "  server {\n"
           "    listen 127.0.0.1:" +
           std::to_string(port) + " ssl;\n    ssl_certificate " + d +
           "/server.crt;\n    ssl_certificate_key " + d +
           "/server.key;\n"
           "    location / {\n"
           "      proxy_pass http://127.0.0.1:" +
           std::to_string(upstreamPort) +
           ";\n"
           "      proxy_http_version 1.1;\n"
           "      proxy_buffering off;\n"
           "      gzip off;\n"
           "      chunked_transfer_encoding on;\n"
           "      sub_filter_types application/xml;\n"
           "      sub_filter '</Response>' '</Response>';\n"
           "      sub_filter_once off;\n"
           "    }\n"
           "  }\n"
           "}\n";
}

// nginx in front of the upstream, with the server identity given.
class NginxProxy {
public:
    // `dir` is copied into m_dir and only then moved into m_nginx. Members are initialised in the
    // order of their declaration, so m_dir has to stay declared first.
    NginxProxy(std::string binary, std::filesystem::path dir)
        : m_dir(dir), m_nginx(std::move(binary), std::move(dir)) {}

    // Both files must be complete before nginx starts, because it reads them at launch. The
    // unnamed streams are closed at the end of their own statements, which guarantees that.
    bool start(int upstreamPort, const quilvo_pki::KeyAndCert &identity, std::string &why) {
        std::ofstream(m_dir / "server.crt") << identity.certPem;
        std::ofstream(m_dir / "server.key") << identity.keyPem;
        // One port is asked for, and the configuration is built in a callback because it can only
        // be written once that port is known.
        return m_nginx.start(
            1,
            [&](const std::vector<int> &ports) {
                return nginxConfig(m_dir, ports.front(), upstreamPort);
            },
            why);
    }

    // Valid only after start has succeeded; before that there may be no port to return.
    int port() const { return m_nginx.ports().front(); }

private:
    std::filesystem::path m_dir;
    quilvo_nginx::PrivateNginx m_nginx;
};

// One operation through the proxy: its code and the record's statusMsg.
struct ProxiedOperation {
    const char *name;
    std::function<int(std::string &statusMsg)> run;
};

// Only the record type has to be named; the type of the call is deduced. The wrapper gives
// operations with different records one common signature, so a single loop can run them.
template <class Record, class Call>
ProxiedOperation operation(const char *name, Call call) {
    return {name, [call](std::string &statusMsg) {
                Record record;
                // Zeroing makes statusMsg a valid empty string even if the call returns without
                // writing to the record.
                std::memset(&record, 0, sizeof record);
                const int code = call(record);
                statusMsg = record.statusMsg;
                return code;
            }};
}

// The array lives as long as the program, so the stored SMS operation can use it without capturing
// it.
const char *const kSmsData[] = {"1234", "5"};

// Every operation of the library, one line each (in an order that lets the
// sub-account query find what the creation made).
const std::vector<ProxiedOperation> &proxiedOperations() {
    // clang-format off
    static const std::vector<ProxiedOperation> operations = {
        operation<AccountInfoResult>("queryAccountInfo", [](auto &r) { return queryAccountInfo(&r); }),
        operation<SubAccountResult>("createSubAccount", [](auto &r) { return createSubAccount(&r, "nginx-sub"); }),
        operation<SubAccountListResult>("getSubAccounts", [](auto &r) { return getSubAccounts(&r, 0, 4); }),
        operation<SubAccountResult>("querySubAccount", [](auto &r) { return querySubAccount(&r, "nginx-sub"); }),
        operation<BillRecordsResult>("billRecords", [](auto &r) { return billRecords(&r, "20161110", nullptr); }),
        operation<TemplateSMSResult>("sendTemplateSMS", [](auto &r) { return sendTemplateSMS(&r, "13800000000", "1", kSmsData, 2); }),
        operation<CallResult>("landingCall", [](auto &r) { return landingCall(&r, "13800000000", nullptr, "hello", 1, nullptr, nullptr, "order-1", nullptr, nullptr, nullptr, nullptr, nullptr); }),
        operation<CallResult>("voiceVerify", [](auto &r) { return voiceVerify(&r, "13800000000", "246810", 2, nullptr, nullptr, "zh", nullptr, nullptr, "60"); }),
        operation<IvrDialResult>("ivrDial", [](auto &r) { return ivrDial(&r, "13800000000", "ivr-user", true, nullptr); }),
    };
    // clang-format on
    return operations;
}

class NginxProxyTest : public ::testing::Test {
protected:
    // Each step needs the one before: nginx needs the simulator's port and a certificate from the
    // test CA, and the library needs nginx's port and the CA file.
    void SetUp() override {
        const std::string nginx = quilvo_nginx::findNginx();
        // The skip leaves SetUp and the test body does not run, but TearDown still does, so it
        // also runs when neither the simulator nor the library was set up.
        if (nginx.empty()) GTEST_SKIP() << "nginx is not installed (apt-get install nginx-light)";
        quilvo_sim::Options options;
        options.accounts.push_back({kSid, kToken});
        options.appIds.push_back(kAppId);
        // TLS ends at nginx, which passes requests on over plain HTTP.
        options.tls = false;
        m_sim = std::make_unique<quilvo_sim::Server>(options);
        ASSERT_TRUE(m_sim->start()) << m_sim->error();

        const quilvo_pki::KeyAndCert ca = quilvo_pki::makeCertificateAuthority("nginx test CA");
        const std::string caFile = (m_dir.path() / "ca.pem").string();
        std::ofstream(caFile) << ca.certPem;
        std::filesystem::create_directory(m_dir.path() / "nginx");
        m_nginx = std::make_unique<NginxProxy>(nginx, m_dir.path() / "nginx");
        std::string why;
        // The certificate carries both names in use: the library connects to "localhost", and the
        // direct client of the first test to 127.0.0.1.
        ASSERT_TRUE(m_nginx->start(
            m_sim->port(), quilvo_pki::issueServerCertificate(ca, {"localhost"}, {"127.0.0.1"}),
            why))
            << why;

        ASSERT_EQ(QUILVO_OK, init("https://localhost", m_nginx->port()));
        ASSERT_EQ(QUILVO_OK, setCaFile(caFile.c_str()));
        ASSERT_EQ(QUILVO_OK, setAccount(kSid, kToken));
        ASSERT_EQ(QUILVO_OK, setAppId(kAppId));
    }
    void TearDown() override {
        unInit();
        // The CA file lies in this test's temporary directory, so the setting must not survive
        // into a test that runs later.
        setCaFile(nullptr);
    }

    // Members are destroyed in reverse order: the proxy first, then the simulator behind it, and
    // last the directory that holds the files nginx uses.
    testing_support::ScopedTempDir m_dir;
    std::unique_ptr<quilvo_sim::Server> m_sim;
    std::unique_ptr<NginxProxy> m_nginx;
};

// Proof that the set-up does what the test is for: nginx answers chunked.
TEST_F(NginxProxyTest, ProxyAnswersChunked) {
    // One timestamp goes into both the signature and the Authorization header. The signature is
    // the MD5 of "AC1", the token and the timestamp joined; the header is the Base64 of "AC1:" and
    // the timestamp. Taking the time twice could make the two disagree.
    const std::string timestamp = testing_support::localTimestamp(0);
    httplib::SSLClient client("127.0.0.1", m_nginx->port());
    // This client is not given the test CA, so verification would reject the certificate. The test
    // is only about how the reply is framed.
    client.enable_server_certificate_verification(false);
    client.set_read_timeout(5, 0);
    const std::string path = std::string("/2013-12-26/Accounts/") + kSid + "/AccountInfo?sig=" +
                             testing_support::md5UpperHex(std::string(kSid) + kToken + timestamp);
    const auto reply =
        client.Get(path.c_str(),
                   {{"Authorization", testing_support::base64(std::string(kSid) + ":" + timestamp)},
                    {"Accept", "application/xml"}});
    // The reply is dereferenced from here on, so a failed connection has to end the test at this
    // point.
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(200, reply->status);
    EXPECT_EQ("chunked", reply->get_header_value("Transfer-Encoding"));
    EXPECT_FALSE(reply->has_header("Content-Length"));
    EXPECT_NE(std::string::npos, reply->body.find("<statusCode>000000</statusCode>"))
        << reply->body;
}

// Every operation succeeds through the proxy, every reply arriving chunked.
TEST_F(NginxProxyTest, EveryOperationThroughTheProxy) {
    // A fixed number, so an operation added to or dropped from the table is noticed; the later
    // comparison of counts uses the table's own size and could not show it.
    ASSERT_EQ(9u, proxiedOperations().size()) << "one line per operation";
    for (const ProxiedOperation &op : proxiedOperations()) {
        std::string statusMsg;
        EXPECT_EQ(QUILVO_OK, op.run(statusMsg)) << op.name << ", statusMsg: " << statusMsg;
    }
    // The loop counts the replies in the transport's log. Each search resumes one character after
    // the last hit, so every reply with status 200 is visited once.
    const std::string log = logText();
    std::size_t chunked = 0;
    for (std::size_t at = log.find("receive message={HTTP/1.1 200"); at != std::string::npos;
         at = log.find("receive message={HTTP/1.1 200", at + 1)) {
        // Only the text up to the blank line is examined, so nothing in a reply body can be
        // counted as a header.
        const std::string head = log.substr(at, log.find("\r\n\r\n", at) - at);
        if (head.find("\r\nTransfer-Encoding: chunked") != std::string::npos) ++chunked;
    }
    EXPECT_EQ(proxiedOperations().size(), chunked) << "every reply came chunked\n" << log;
}

}  // namespace
