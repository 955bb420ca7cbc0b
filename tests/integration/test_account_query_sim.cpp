// The account query end to end against the simulator, over verified TLS.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "QuilvoRestSDK.h"
#include "SimServer.h"
#include "StatusCodes.h"
#include "support/TempDir.h"

namespace {

using testing_support::logText;

class AccountQueryTest : public ::testing::Test {
protected:
    // The server is started first because its address, port and CA file are read from it
    // afterwards. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        quilvo_sim::Options options;
        quilvo_sim::Account account;
        account.sid = "AC1";
        account.token = "secret-token-1";
        account.friendlyName = "\xE6\xB5\x8B\xE8\xAF\x95";  // UTF-8, stays UTF-8 in the record
        options.accounts.push_back(account);
        options.tls = true;
        m_server = std::make_unique<quilvo_sim::Server>(options);
        ASSERT_TRUE(m_server->start()) << m_server->error();
        ASSERT_EQ(QUILVO_OK, init(m_server->serverAddress().c_str(), m_server->port()));
        ASSERT_EQ(QUILVO_OK, setCaFile(m_server->caPemPath().c_str()));
    }
    // The library's settings belong to the process, not to the fixture, so the CA file and log
    // level are put back for the next test. The account is not reset, which is why each test sets
    // its own before querying.
    void TearDown() override {
        unInit();
        setCaFile(nullptr);
        setLogLevel(5);
    }

    testing_support::ScopedTempDir m_dir;
    // Held by pointer because the server is built from options that exist only once SetUp runs.
    std::unique_ptr<quilvo_sim::Server> m_server;
};

TEST_F(AccountQueryTest, FillsTheRecordOverVerifiedTls) {
    ASSERT_EQ(QUILVO_OK, setAccount("AC1", "secret-token-1"));
    AccountInfoResult rec;
    // Filling the record with a non-zero pattern shows that the query writes each field itself; on
    // a zeroed record, the zero checks for statusCode and the reserved bytes would pass even if
    // nothing were written.
    std::memset(&rec, 0x5A, sizeof rec);
    ASSERT_EQ(QUILVO_OK, queryAccountInfo(&rec)) << "statusMsg: " << rec.statusMsg;
    EXPECT_EQ(0, rec.statusCode);
    EXPECT_STREQ("\xE6\xB5\x8B\xE8\xAF\x95", rec.friendlyName);
    EXPECT_STREQ("2013-12-26 10:23:45", rec.dateCreated);
    EXPECT_STREQ("2016-11-03 05:36:27", rec.dateUpdated);
    EXPECT_EQ(1, rec.type);
    EXPECT_EQ(1, rec.status);
    EXPECT_DOUBLE_EQ(12.5, rec.balance);
    for (char c : rec.reserved) EXPECT_EQ(0, c) << "reserved bytes are cleared";

    // Exactly one request also proves that the query was not silently repeated.
    ASSERT_EQ(1u, m_server->requests().size());
    const auto request = m_server->requests().front();
    EXPECT_EQ("GET", request.method);
    // Finding the text at position 0 makes this a prefix check. The target carries the server's
    // address and port before the path, and it is compared only up to sig= because the signature
    // depends on the time of the request.
    EXPECT_EQ(
        0u, request.target.find(m_server->serverAddress() + ":" + std::to_string(m_server->port()) +
                                "/2013-12-26/Accounts/AC1/AccountInfo?sig="))
        << request.target;

    // The log has to show the whole exchange, from connect through send and receive to the parsed
    // result, without ever holding the token.
    const std::string log = logText();
    EXPECT_EQ(std::string::npos, log.find("secret-token-1")) << "the token reached the log";
    EXPECT_NE(std::string::npos,
              log.find("[RestClient] THttpClient::SynHttpRequestData,connect to"));
    EXPECT_NE(std::string::npos,
              log.find("[RestClient] THttpClient::sendHttpRequestData,m_socket="));
    EXPECT_NE(std::string::npos, log.find("[RestClient] THttpClient::recvHttpResponse,socket="));
    EXPECT_NE(std::string::npos,
              log.find("[RestClient] TRestClient::synQueryAccountInfo\xEF\xBC\x8C"
                       "rest codemsg="));
    EXPECT_NE(std::string::npos,
              log.find("TRestClient::synQueryAccountInfo\xEF\xBC\x8CstatusCode=0,statusMsg="));
    // The balance 12.5 is logged with six decimals and is the last field on its line.
    EXPECT_NE(std::string::npos, log.find(",type=1,status=1,balance=12.500000\r\n")) << log;
}

// The first row has a known account with the wrong token, so only the signature fails; the second
// has a good token under an unknown account. The account is switched between rows without a new
// init.
TEST_F(AccountQueryTest, SimulatorRejectionsArriveAsPlatformCodes) {
    struct Case {
        const char *sid, *token;
        quilvo_sim::SimStatus expected;
    } cases[] = {
        {"AC1", "wrong-token", quilvo_sim::SimStatus::kSigMismatch},
        {"AC-UNKNOWN", "secret-token-1", quilvo_sim::SimStatus::kUnknownAccount},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(QUILVO_OK, setAccount(c.sid, c.token));
        AccountInfoResult rec;
        // The simulator keeps its codes as text, while the library gives the same code as a number
        // twice: as the return value and in statusCode.
        const int expected = std::stoi(quilvo_sim::statusInfo(c.expected).code);
        EXPECT_EQ(expected, queryAccountInfo(&rec)) << "statusMsg: " << rec.statusMsg;
        EXPECT_EQ(expected, rec.statusCode);
        EXPECT_NE('\0', rec.statusMsg[0]) << "the simulator's message is carried";
        EXPECT_NE(std::string::npos,
                  logText().find("rest code=" + std::to_string(expected) + ",req={GET "));
    }
}

TEST_F(AccountQueryTest, StaleTimestampIsRejected) {
    // A server whose window is negative finds every timestamp stale.
    quilvo_sim::Options options;
    options.accounts.push_back({"AC1", "t"});
    options.timestampWindowSeconds = -1;
    options.tls = false;
    quilvo_sim::Server strict(options);
    ASSERT_TRUE(strict.start()) << strict.error();
    // This init points the library away from the fixture's TLS server, which keeps running but
    // receives nothing in this test. Plain HTTP is used, so the CA file set in SetUp plays no
    // part.
    ASSERT_EQ(QUILVO_OK, init(strict.serverAddress().c_str(), strict.port()));
    ASSERT_EQ(QUILVO_OK, setAccount("AC1", "t"));
    AccountInfoResult rec;
    EXPECT_EQ(std::stoi(quilvo_sim::statusInfo(quilvo_sim::SimStatus::kStaleTimestamp).code),
              queryAccountInfo(&rec))
        << "statusMsg: " << rec.statusMsg;
}

// Same server and valid account as in the passing test, with only the trust changed, so the
// failure can come from nothing but the certificate.
TEST_F(AccountQueryTest, CertificateFromAnotherAuthorityFailsTheExchange) {
    ASSERT_EQ(QUILVO_OK, setCaFile(nullptr));  // the default store does not know the sim's CA
    ASSERT_EQ(QUILVO_OK, setAccount("AC1", "secret-token-1"));
    AccountInfoResult rec;
    EXPECT_EQ(QUILVO_ERR_HTTP_REQUEST, queryAccountInfo(&rec));
    // Text made by the library itself is compared as GBK bytes, unlike friendlyName, which arrives
    // from the server and keeps its UTF-8 bytes.
    EXPECT_STREQ("\xBD\xA8\xC1\xA2socket\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC", rec.statusMsg)
        << "the fixed text in GBK";
    // The exchange stops before any request is sent, so neither the account nor its signature
    // reaches a server that could not be verified.
    EXPECT_TRUE(m_server->requests().empty());
}

}  // namespace
