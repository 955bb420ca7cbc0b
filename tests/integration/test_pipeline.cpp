// The common operation course against scripted servers that send exactly the
// reply a case needs; the account query is the operation that runs it.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "QuilvoRestSDK.h"
#include "support/HttpReplies.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {

using testing_support::logText;
using testing_support::Script;
using testing_support::ScriptedServer;

// GBK forms of the library's fixed failure texts.
const char *const kSocketFailureGbk = "\xBD\xA8\xC1\xA2socket\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC";
// Returned when a connection was made but the HTTP exchange failed. A connection that cannot be
// opened gives the socket text above instead.
const char *const kHttpFailureGbk =
    "\xC7\xEB\xC7\xF3\xB7\xFE\xCE\xF1\xC6\xF7\xCA\xA7\xB0\xDC\xA3\xAC"
    "http\xD0\xAD\xD2\xE9\xB1\xEA\xD7\xBC\xB4\xED\xCE\xF3";

std::string reply(const std::string &status, const std::string &body) {
    return testing_support::httpReply(status, body);
}

std::string ok(const std::string &body) { return testing_support::okReply(body); }

// Drives the library's one client against throwaway servers. The query helpers keep the last
// request in m_request, so a test can inspect it after the server is gone.
class PipelineTest : public ::testing::Test {
protected:
    // Drops the client and undoes the log level and code page that some tests change. Keep-alive
    // is not undone here; the test that sets it has to switch it off itself.
    void TearDown() override {
        unInit();
        setLogLevel(5);
        setCodePage("CP936");
    }
    // Runs the account query against a server that plays `script`.
    int query(const Script &script, AccountInfoResult &rec, const char *sid = "AC1") {
        // The server lives for this one call and has its own port, so init has to run again for
        // each query.
        ScriptedServer server(script);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns int.
        EXPECT_EQ(QUILVO_OK, init("http://127.0.0.1", server.port()));
        EXPECT_EQ(QUILVO_OK, setAccount(sid, "secret-token"));
        const int code = queryAccountInfo(&rec);
        // Must be read before the return, which destroys the server.
        m_request = server.lastRequest();
        return code;
    }
    // Shorthand for a server that sends these bytes as its whole answer. Empty bytes stand for a
    // connection that closes without an answer.
    int query(const std::string &bytes, AccountInfoResult &rec, const char *sid = "AC1") {
        return query(Script().send(bytes), rec, sid);
    }

    testing_support::ScopedTempDir m_dir;
    std::string m_request;
};

TEST_F(PipelineTest, FailuresOfTheExchangeAndTheHttpStatus) {
    // A status the library knows is returned under its own number, so 500 gives 500, and even 201
    // counts as a failure. 418 and replies with no readable status share QUILVO_ERR_HTTP_REQUEST.
    // The fixed text is the same for them all.
    struct Case {
        const char *what;
        std::string bytes;
        int code;
        const char *statusMsg;
    } cases[] = {
        {"500", reply("500 Internal Server Error", "<Response/>"), 500, kHttpFailureGbk},
        {"201", reply("201 Created", "<Response/>"), 201, kHttpFailureGbk},
        {"404", reply("404 Not Found", ""), 404, kHttpFailureGbk},
        {"a status outside the table", reply("418 I'm a teapot", "<Response/>"),
         QUILVO_ERR_HTTP_REQUEST, kHttpFailureGbk},
        {"not HTTP at all", "garbage\r\n\r\n", QUILVO_ERR_HTTP_REQUEST, kHttpFailureGbk},
        {"close without answer", "", QUILVO_ERR_HTTP_REQUEST, kHttpFailureGbk},
    };
    for (const auto &c : cases) {
        AccountInfoResult rec;
        EXPECT_EQ(c.code, query(c.bytes, rec)) << c.what << ", statusMsg: " << rec.statusMsg;
        EXPECT_EQ(c.code, rec.statusCode) << c.what;
        EXPECT_STREQ(c.statusMsg, rec.statusMsg) << c.what;
    }
    const std::string log = logText();
    EXPECT_NE(std::string::npos, log.find("TRestClient::synQueryAccountInfo,http code=500\r\n"));
    // No case returns 0, so this line shows that the logged HTTP code is kept apart from the code
    // that the caller gets.
    EXPECT_NE(std::string::npos, log.find("TRestClient::synQueryAccountInfo,http code=0\r\n"));
}

TEST_F(PipelineTest, UnreachableServerGives171302) {
    int closedPort;
    {
        // A server is started just to learn a port, and is destroyed at the end of the block so
        // that nobody listens there. The braces around Script() matter: with parentheses the line
        // would declare a function.
        ScriptedServer gone{Script()};
        closedPort = gone.port();
    }
    ASSERT_EQ(QUILVO_OK, init("http://127.0.0.1", closedPort));
    ASSERT_EQ(QUILVO_OK, setAccount("AC1", "t"));
    setLogLevel(0);  // the failure line is written at every level
    AccountInfoResult rec;
    EXPECT_EQ(QUILVO_ERR_HTTP_REQUEST, queryAccountInfo(&rec));
    EXPECT_EQ(QUILVO_ERR_HTTP_REQUEST, rec.statusCode);
    // The return code is the same as for a broken exchange, so the text is what tells a failed
    // connection from a bad reply.
    EXPECT_STREQ(kSocketFailureGbk, rec.statusMsg);
    EXPECT_NE(std::string::npos,
              logText().find("TRestClient::synQueryAccountInfo,ERR_SYN_HTTP_REQUEST, "
                             "ret=171302\r\n"));
}

TEST_F(PipelineTest, BodiesWithoutAResponseRootGive171305) {
    // The root name is case-sensitive: the lower-case form is refused although its status code is
    // complete. The last body lacks its closing root tag and is refused as a whole, so its 000000
    // is not taken for success.
    const std::string bodies[] = {"not xml", "", "<response><statusCode>0</statusCode></response>",
                                  "<Other/>", "<Response><statusCode>000000</statusCode>"};
    for (const auto &body : bodies) {
        AccountInfoResult rec;
        EXPECT_EQ(QUILVO_ERR_NO_RESPONSE, query(ok(body), rec)) << body;
        EXPECT_EQ(QUILVO_ERR_NO_RESPONSE, rec.statusCode) << body;
        // Unlike the HTTP failures, this error comes with no fixed text.
        EXPECT_STREQ("", rec.statusMsg) << body;
    }
}

TEST_F(PipelineTest, StatusCodeOfTheReply) {
    // Element names match in either case here. Negative, non-numeric, empty and missing values
    // read as 0, which the caller sees as success. With repeated elements a later nonzero value
    // replaces an earlier one, so 1 then 2 gives 2, but a later zero does not, so 112310 then 0
    // stays 112310.
    struct Case {
        std::string element;
        int code;
    } cases[] = {
        {"<statusCode>000000</statusCode>", 0},
        {"<statusCode>112310</statusCode>", 112310},
        {"<STATUSCODE>112310</STATUSCODE>", 112310},
        {"<statusCode>-5</statusCode>", 0},
        {"<statusCode>abc</statusCode>", 0},
        {"<statusCode/>", 0},
        {"<statusCode>112310</statusCode><statusCode>0</statusCode>", 112310},
        {"<statusCode>1</statusCode><statusCode>2</statusCode>", 2},
        {"", 0},
    };
    for (const auto &c : cases) {
        AccountInfoResult rec;
        EXPECT_EQ(c.code, query(ok("<Response>" + c.element + "</Response>"), rec)) << c.element;
        EXPECT_EQ(c.code, rec.statusCode) << c.element;
    }
    // The three escaped bytes are a full-width comma in UTF-8, so a search for an ASCII comma at
    // this place would not match the log.
    EXPECT_NE(std::string::npos,
              logText().find("TRestClient::synQueryAccountInfo\xEF\xBC\x8Crest code=112310,"
                             "req={GET http://127.0.0.1:"));
}

TEST_F(PipelineTest, StatusMsgArrivesInTheHostCodePage) {
    AccountInfoResult rec;
    // "成功" in UTF-8 on the wire, in GBK in the record.
    ASSERT_EQ(0, query(ok("<Response><statusCode>000000</statusCode>"
                          "<statusMsg>\xE6\x88\x90\xE5\x8A\x9F</statusMsg></Response>"),
                       rec));
    // Six bytes on the wire become four in the record, two for each character.
    EXPECT_STREQ("\xB3\xC9\xB9\xA6", rec.statusMsg);
    EXPECT_NE(std::string::npos, logText().find("rest codemsg=\xE6\x88\x90\xE5\x8A\x9F\r\n"))
        << "the log line is UTF-8";

    // Set before query, which calls init again, so the choice of code page has to survive a new
    // init.
    ASSERT_EQ(QUILVO_OK, setCodePage("UTF-8"));
    ASSERT_EQ(
        0, query(ok("<Response><statusMsg>\xE6\x88\x90\xE5\x8A\x9F</statusMsg></Response>"), rec));
    EXPECT_STREQ("\xE6\x88\x90\xE5\x8A\x9F", rec.statusMsg);

    // A text that is too long is cut and not refused: of 300 bytes the first 255 arrive, and the
    // call still returns 0.
    const std::string longMsg(300, 'm');
    ASSERT_EQ(0, query(ok("<Response><statusMsg>" + longMsg + "</statusMsg></Response>"), rec));
    EXPECT_EQ(longMsg.substr(0, 255), rec.statusMsg);
}

TEST_F(PipelineTest, AccountFieldsAndTheirConversions) {
    const std::string seventy(70, 'n');
    AccountInfoResult rec;
    // One reply mixes several conversions: a balance outside Account that must be passed over, an
    // upper-case element name, values that are too long, a number with letters after it, an empty
    // element and a second Account.
    ASSERT_EQ(0, query(ok("<Response><statusCode>000000</statusCode><balance>99</balance>"
                          "<Account><FRIENDLYNAME>" +
                          seventy +
                          "</FRIENDLYNAME>"
                          "<dateCreated>2013-12-26 10:23:45</dateCreated>"
                          "<dateUpdated>2013-12-26 10:23:45.123456</dateUpdated>"
                          "<type>2x</type><status/><balance>abc</balance></Account>"
                          "<Account><status>3</status></Account></Response>"),
                       rec));
    // 70 characters go in and the first 64 are kept, without an error.
    EXPECT_EQ(seventy.substr(0, 64), rec.friendlyName);
    EXPECT_STREQ("2013-12-26 10:23:45", rec.dateCreated);
    EXPECT_STREQ("2013-12-26 10:23:45", rec.dateUpdated) << "cut after 19 characters";
    // The leading digits count and the rest is dropped, so "2x" gives 2.
    EXPECT_EQ(2, rec.type);
    EXPECT_EQ(3, rec.status) << "a later Account element is read too";
    // The balance inside Account is "abc", which reads as 0. A result of 99 would mean that the
    // outer element had been taken.
    EXPECT_DOUBLE_EQ(0.0, rec.balance) << "balance outside Account is not read";

    // Uses the same record again with a reply that carries just a balance, so whatever the first
    // reply left behind would show.
    ASSERT_EQ(0,
              query(ok("<Response><Account><balance>12.50</balance></Account></Response>"), rec));
    EXPECT_DOUBLE_EQ(12.5, rec.balance);
    EXPECT_STREQ("", rec.friendlyName) << "the record is cleared first";
    // Empty fields leave nothing after their equals sign, and the balance is written with six
    // decimals: 12.50 becomes 12.500000.
    EXPECT_NE(std::string::npos,
              logText().find("TRestClient::synQueryAccountInfo\xEF\xBC\x8CstatusCode=0,statusMsg=,"
                             "dateCreated=,dateUpdated=,friendlyName=,type=0,status=0,"
                             "balance=12.500000\r\n"));
}

TEST_F(PipelineTest, RequestTextOnTheWire) {
    AccountInfoResult rec;
    // A bare root element is enough for success, since a missing status code reads as 0.
    ASSERT_EQ(0, query(ok("<Response/>"), rec));
    // Fixes the header order and the missing space after each colon. Values that vary from run to
    // run, such as port, date and signature, are matched by shape.
    const std::regex form(
        "GET http://127\\.0\\.0\\.1:\\d+/2013-12-26/Accounts/AC1/AccountInfo\\?sig=[0-9A-F]{32} "
        "HTTP/1\\.1\r\nDate:\\w{3} \\w{3} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\r\n"
        "Accept:application/xml\r\nAuthorization:[A-Za-z0-9+/=]+\r\nHost:127\\.0\\.0\\.1:\\d+\r\n"
        "Connection:close\r\nContent-Type:application/xml;charset=utf-8\r\nContent-Length:0\r\n"
        "\r\n");
    // regex_match has to cover the whole request, so an added, missing or moved header fails the
    // test.
    EXPECT_TRUE(std::regex_match(m_request, form)) << m_request;
    EXPECT_EQ(std::string::npos, logText().find("secret-token"));
}

// With keep-alive the request says so in the same place, the next query
// goes over the same connection, and unInit closes what was kept.
TEST_F(PipelineTest, KeepAliveOnTheWireAndClosedByUnInit) {
    // Leaves room for more than the two queries of a round on one connection, so a second
    // connection comes from unInit and init, not from the server's limit.
    ScriptedServer server(Script().send(ok("<Response/>")).perConnection(3));
    // Set once, outside the loop: the second round shows that the setting survives unInit and a
    // new init.
    ASSERT_EQ(QUILVO_OK, setKeepAlive(30));
    AccountInfoResult rec;
    for (int call = 0; call < 2; ++call) {
        ASSERT_EQ(QUILVO_OK, init("http://127.0.0.1", server.port()));
        ASSERT_EQ(QUILVO_OK, setAccount("AC1", "secret-token"));
        ASSERT_EQ(0, queryAccountInfo(&rec)) << rec.statusMsg;
        ASSERT_EQ(0, queryAccountInfo(&rec)) << rec.statusMsg;
        // The first round must end with one accepted connection and the second with two, although
        // four queries have been sent by then.
        EXPECT_EQ(call + 1, server.connectionsAccepted())
            << "two queries share a connection; init and unInit close it";
        unInit();
    }
    // TearDown does not reset this, and later tests expect Connection:close.
    setKeepAlive(0);
    const std::regex form(
        "GET [^\r\n]+ HTTP/1\\.1\r\nDate:[^\r\n]+\r\nAccept:application/xml\r\n"
        "Authorization:[A-Za-z0-9+/=]+\r\nHost:127\\.0\\.0\\.1:\\d+\r\n"
        "Connection:keep-alive\r\nContent-Type:application/xml;charset=utf-8\r\n"
        "Content-Length:0\r\n\r\n");
    for (const std::string &request : server.requests()) {
        EXPECT_TRUE(std::regex_match(request, form)) << request;
    }
}

// Whatever the account id holds, it stays one path segment: it can add no
// path step, query, header or request of its own.
TEST_F(PipelineTest, AccountIdStaysOnePathSegment) {
    // Letters, digits and "-_.~" stay as they are and other bytes are percent-encoded. In "a/../b"
    // the dots remain, but with the slashes encoded they no longer form a path step. The last id
    // is GBK and is encoded byte for byte, without a conversion to UTF-8.
    const std::pair<const char *, const char *> cases[] = {
        {"AC1-x_y.z~", "AC1-x_y.z~"},
        {"a/../b", "a%2F..%2Fb"},
        {"a?sig=0#", "a%3Fsig%3D0%23"},
        {"a b", "a%20b"},
        {"a\r\nX-Injected: 1\r\n\r\nGET /", "a%0D%0AX-Injected%3A%201%0D%0A%0D%0AGET%20%2F"},
        {"\xD6\xD0\xCE\xC4", "%D6%D0%CE%C4"},
    };
    for (const auto &[sid, segment] : cases) {
        AccountInfoResult rec;
        ASSERT_EQ(0, query(ok("<Response/>"), rec, sid)) << segment << ": " << rec.statusMsg;
        const std::string requestLine = m_request.substr(0, m_request.find("\r\n"));
        // The expected segment becomes part of a pattern, so its dots are escaped first; otherwise
        // a dot would accept any character there.
        EXPECT_TRUE(std::regex_match(
            requestLine, std::regex("GET http://127\\.0\\.0\\.1:\\d+/2013-12-26/Accounts/" +
                                    std::regex_replace(segment, std::regex("[.?]"), "\\$&") +
                                    "/AccountInfo\\?sig=[0-9A-F]{32} HTTP/1\\.1")))
            << requestLine;
        // The name itself may still appear inside the encoded path. With the line feed in front,
        // the search finds it only as the start of a real header line.
        EXPECT_EQ(std::string::npos, m_request.find("\nX-Injected")) << segment;
    }
}

TEST_F(PipelineTest, Ipv6LiteralKeepsItsBracketsInTheUrlAndHost) {
    // Set up by hand because the query helper is tied to 127.0.0.1.
    ScriptedServer server(Script().send(ok("<Response/>")), testing_support::Loopback::V6);
    ASSERT_EQ(QUILVO_OK, init("http://[::1]", server.port()));
    ASSERT_EQ(QUILVO_OK, setAccount("AC1", "t"));
    AccountInfoResult rec;
    ASSERT_EQ(0, queryAccountInfo(&rec)) << rec.statusMsg;
    const std::string port = std::to_string(server.port());
    const std::string request = server.lastRequest();
    EXPECT_EQ(
        0u, request.find("GET http://[::1]:" + port + "/2013-12-26/Accounts/AC1/AccountInfo?sig="))
        << request;
    EXPECT_NE(std::string::npos, request.find("\r\nHost:[::1]:" + port + "\r\n")) << request;
}

TEST_F(PipelineTest, LineBreakInTheHostIsACodingErrorAndNothingIsSent) {
    ScriptedServer server(Script().send(ok("<Response/>")));
    // init accepts this host and returns QUILVO_OK. The line break is noticed when the request is
    // built, so the error belongs to the query.
    ASSERT_EQ(QUILVO_OK, init("http://127.0.0.1\r\nX-Injected: 1", server.port()));
    ASSERT_EQ(QUILVO_OK, setAccount("AC1", "t"));
    AccountInfoResult rec;
    EXPECT_EQ(QUILVO_ERR_CODING, queryAccountInfo(&rec));
    EXPECT_EQ(QUILVO_ERR_CODING, rec.statusCode);
    // The failure comes before a connection is opened. The account id is encoded in such a case,
    // while a host is refused.
    EXPECT_EQ(0, server.connections());
    EXPECT_NE(std::string::npos,
              logText().find("[RestClient] TRestClient::synQueryAccountInfo,coding error,"
                             "ret=171311\r\n"));
}

// The signature and the Authorization value together replay the request
// within the timestamp window: no logged copy carries them.
TEST_F(PipelineTest, LoggedRequestCopiesCarryNoSignatureOrAuthorization) {
    AccountInfoResult rec;
    // The status is nonzero on purpose: the second log entry searched for below is the one that
    // reports rest code 112310 with its request.
    ASSERT_EQ(112310, query(ok("<Response><statusCode>112310</statusCode></Response>"), rec));
    // The match holds iterators into m_request, so that string must not change while sig and auth
    // are in use; another call of query would leave them dangling.
    const std::smatch sig = [&] {
        std::smatch found;
        std::regex_search(m_request, found, std::regex("sig=([0-9A-F]{32})"));
        return found;
    }();
    const std::smatch auth = [&] {
        std::smatch found;
        std::regex_search(m_request, found, std::regex("Authorization:([^\r]+)\r"));
        return found;
    }();
    // A successful match has two entries, the whole match and the group. A failed one has none,
    // and the test stops before it reads entry 1.
    ASSERT_EQ(2u, sig.size()) << m_request;
    ASSERT_EQ(2u, auth.size()) << m_request;
    const std::string log = logText();
    EXPECT_EQ(std::string::npos, log.find(sig[1].str())) << log;
    EXPECT_EQ(std::string::npos, log.find(auth[1].str())) << log;
    // The request is logged at two places, once as outgoing data and once beside the status code,
    // and both copies are checked.
    for (const char *copy : {"outputData={GET http://", "rest code=112310,req={GET http://"}) {
        const std::size_t at = log.find(copy);
        ASSERT_NE(std::string::npos, at) << copy << "\n" << log;
        const std::size_t end = log.find("\r\n\r\n", at);
        const std::string text = log.substr(at, end - at);
        // The names stay in the log with nothing after them, so the copy still shows the form of
        // the request.
        EXPECT_NE(std::string::npos, text.find("/AccountInfo?sig= HTTP/1.1\r\n")) << text;
        EXPECT_NE(std::string::npos, text.find("\r\nAuthorization:\r\nHost:")) << text;
    }
}

TEST_F(PipelineTest, NoAccountMeansNoConnection) {
    ScriptedServer server(Script().send(ok("<Response/>")));
    ASSERT_EQ(QUILVO_OK, init("http://127.0.0.1", server.port()));
    AccountInfoResult rec;
    // Filled with a visible byte, so the checks below prove that the failed call wrote the status
    // code and cleared the text.
    std::memset(&rec, 'x', sizeof rec);
    EXPECT_EQ(QUILVO_ERR_SIGN, queryAccountInfo(&rec));
    EXPECT_EQ(QUILVO_ERR_SIGN, rec.statusCode);
    EXPECT_STREQ("", rec.statusMsg);
    // Without an account there is nothing to sign with, and the call gives up before it connects.
    EXPECT_EQ(0, server.connections());
}

TEST_F(PipelineTest, ArgumentAndClientChecksLeaveTheRecordUntouched) {
    setLogLevel(2);
    // Both faults are present here, a null record and no client, and the null record is the one
    // reported.
    EXPECT_EQ(QUILVO_ERR_NULL, queryAccountInfo(nullptr)) << "checked before the client";
    AccountInfoResult rec;
    std::memset(&rec, 'x', sizeof rec);
    EXPECT_EQ(QUILVO_ERR_NO_CLIENT, queryAccountInfo(&rec));
    // With no client the record is not cleared, unlike the failure without an account, which
    // writes its code into it.
    EXPECT_EQ('x', reinterpret_cast<const char *>(&rec)[0]);
    EXPECT_EQ('x', rec.statusMsg[0]);

    // init succeeds without anybody listening at the address, so a client exists for the next
    // check. This time the null record is logged as well, even at level 2.
    ASSERT_EQ(QUILVO_OK, init("http://127.0.0.1", 1));
    EXPECT_EQ(QUILVO_ERR_NULL, queryAccountInfo(nullptr));
    EXPECT_NE(
        std::string::npos,
        logText().find("[RestClient] TRestClient::synQueryAccountInfo, ERR_NULL,outData\r\n"));
}

}  // namespace
