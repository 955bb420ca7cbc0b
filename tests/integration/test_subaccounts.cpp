// Sub-account operations and bill records against scripted servers: the
// bodies they send, their argument checks, the reply fields they keep and
// the list's counting and filling.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QuilvoRestSDK.h"
#include "log/Log.h"
#include "rest/TRestClient.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {

using testing_support::logText;
using testing_support::Script;
using testing_support::ScriptedServer;

// "张三" in the host code page (GBK) and in UTF-8.
const std::string kNameGbk = "\xD5\xC5\xC8\xFD";
// Six bytes against four in GBK, so converting a name also changes the length that the request has
// to declare.
const std::string kNameUtf8 = "\xE5\xBC\xA0\xE4\xB8\x89";
// No line break follows the declaration: the expected bodies continue directly with the root
// element.
const char *const kXmlDecl = "<?xml version='1.0' encoding='utf-8'?>";

// Wraps a body in a complete reply. Content-Length is computed from the body, so a case can use
// any text without counting it.
std::string ok(const std::string &body) {
    return "HTTP/1.1 200 OK\r\nContent-Type:application/xml\r\nContent-Length:" +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string response(const std::string &children) {
    return "<Response>" + children + "</Response>";
}

// Returns an empty string when times is 0 or negative.
std::string repeat(const std::string &piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Overwrites the entire record, padding and pointers included, so it suits plain structs only.
// After filling a SubAccountListResult, its subAccounts pointer is garbage and must be set before
// a call that fills the list.
template <class Record>
void fillWith(Record &record, char byte) {
    std::memset(static_cast<void *>(&record), byte, sizeof record);
}

// Compares padding bytes too, so together with fillWith it proves that a call wrote nothing at
// all, not merely that the known fields kept their values.
template <class Record>
bool allBytesAre(const Record &record, char byte) {
    const char *bytes = reinterpret_cast<const char *>(&record);
    for (std::size_t i = 0; i < sizeof record; ++i) {
        if (bytes[i] != byte) return false;
    }
    return true;
}

// The tests pass run a scripted reply body and a call, then check three things: the record the
// call filled, the request the server received, and the log. run leaves the request and the
// connection count in m_request and m_connections, where each new run replaces them.
class SubAccountTest : public ::testing::Test {
protected:
    using Call = std::function<int()>;

    void TearDown() override {
        unInit();
        setLogLevel(5);
    }

    // Sets up a client with appId (none when null) against a server that
    // answers every request with replyBody, and runs call.
    int run(const std::string &replyBody, const Call &call, const char *appId = "APP1") {
        // The server lives only as long as this call and reports its own port, so the client is
        // set up anew each time, and the request and connection count are copied out before the
        // server goes away.
        ScriptedServer server(Script().send(ok(replyBody)));
        EXPECT_EQ(QUILVO_OK, init("http://127.0.0.1", server.port()));
        EXPECT_EQ(QUILVO_OK, setAccount("AC1", "secret-token"));
        // Leaving out setAppId has to mean that there is no id at all. The argument cases without
        // one follow cases that set APP1 and still expect "appId=" in the log, so they depend on
        // init not keeping the earlier id.
        if (appId != nullptr) {
            EXPECT_EQ(QUILVO_OK, setAppId(appId));
        }
        const int code = call();
        m_request = server.lastRequest();
        m_connections = server.connections();
        return code;
    }

    std::string requestBody() const {
        // A blank line ends the headers. Without one, as when nothing was sent, the body counts as
        // empty, and the + 4 skips the two line ends themselves.
        const std::size_t blank = m_request.find("\r\n\r\n");
        return blank == std::string::npos ? std::string() : m_request.substr(blank + 4);
    }

    // What the log gained while call ran.
    std::string logDuring(const std::function<void()> &call) {
        // Takes the log's size first and returns only what was added, so a line written by an
        // earlier case cannot satisfy the check. This needs a log that only grows.
        const std::size_t before = logText().size();
        call();
        return logText().substr(before);
    }

    testing_support::ScopedTempDir m_dir;
    std::string m_request;
    int m_connections = 0;
    SubAccountResult m_one;
    SubAccountListResult m_list;
    BillRecordsResult m_bill;
};

// Pins the exact bytes of each body. Create converts the name from GBK to UTF-8, while query and
// bill records send the caller's bytes as they are, and all of them escape XML characters. Null
// keywords leave the element out, whereas empty keywords send an empty element.
TEST_F(SubAccountTest, RequestBodiesByteForByte) {
    const std::string longGbk = repeat(kNameGbk, 300);  // 1200 bytes, 1800 in UTF-8
    struct Case {
        const char *what;
        // The calls capture by reference and run later in the loop, so what they use, such as
        // longGbk, has to outlive the table.
        Call call;
        const char *path;
        // Escaping makes the body longer than the input: the seven characters <a&b>'" become 27
        // once each special one is replaced by its entity.
        std::string body;
        const char *appId;
    } cases[] = {
        {"create, plain", [&] { return createSubAccount(&m_one, "alice"); }, "/SubAccounts?sig=",
         std::string(kXmlDecl) +
             "<SubAccount><friendlyName>alice</friendlyName><appId>APP1</appId></SubAccount>",
         "APP1"},
        {"create converts the name", [&] { return createSubAccount(&m_one, kNameGbk.c_str()); },
         "/SubAccounts?sig=",
         std::string(kXmlDecl) + "<SubAccount><friendlyName>" + kNameUtf8 +
             "</friendlyName><appId>APP1</appId></SubAccount>",
         "APP1"},
        {"create converts a long name whole",
         [&] { return createSubAccount(&m_one, longGbk.c_str()); }, "/SubAccounts?sig=",
         std::string(kXmlDecl) + "<SubAccount><friendlyName>" + repeat(kNameUtf8, 300) +
             "</friendlyName><appId>APP1</appId></SubAccount>",
         "APP1"},
        {"create escapes", [&] { return createSubAccount(&m_one, "<a&b>'\""); },
         "/SubAccounts?sig=",
         std::string(kXmlDecl) + "<SubAccount><friendlyName>&lt;a&amp;b&gt;&apos;&quot;"
                                 "</friendlyName><appId>A&amp;1</appId></SubAccount>",
         "A&1"},
        {"query sends the caller's bytes",
         [&] { return querySubAccount(&m_one, kNameGbk.c_str()); }, "/QuerySubAccountByName?sig=",
         std::string(kXmlDecl) + "<SubAccount><friendlyName>" + kNameGbk +
             "</friendlyName><appId>APP1</appId></SubAccount>",
         "APP1"},
        {"query escapes", [&] { return querySubAccount(&m_one, "x<y"); },
         "/QuerySubAccountByName?sig=",
         std::string(kXmlDecl) +
             "<SubAccount><friendlyName>x&lt;y</friendlyName><appId>APP1</appId></SubAccount>",
         "APP1"},
        {"list", [&] { return getSubAccounts(&m_list, 0, 10); }, "/GetSubAccounts?sig=",
         std::string(kXmlDecl) +
             "<SubAccount><startNo>0</startNo><offset>10</offset><appId>APP1</appId></SubAccount>",
         "APP1"},
        {"list, negative numbers", [&] { return getSubAccounts(&m_list, -1, -2147483647 - 1); },
         "/GetSubAccounts?sig=",
         std::string(kXmlDecl) + "<SubAccount><startNo>-1</startNo><offset>-2147483648</offset>"
                                 "<appId>APP1</appId></SubAccount>",
         "APP1"},
        {"bill records without keywords", [&] { return billRecords(&m_bill, "20131226", nullptr); },
         "/BillRecords?sig=",
         std::string(kXmlDecl) +
             "<BillRecords><appId>APP1</appId><date>20131226</date></BillRecords>",
         "APP1"},
        {"bill records with empty keywords", [&] { return billRecords(&m_bill, "20131226", ""); },
         "/BillRecords?sig=",
         std::string(kXmlDecl) + "<BillRecords><appId>APP1</appId><date>20131226</date>"
                                 "<keywords></keywords></BillRecords>",
         "APP1"},
        {"bill records escape, keywords unconverted",
         [&] { return billRecords(&m_bill, "d&1", ("k>" + kNameGbk).c_str()); },
         "/BillRecords?sig=",
         std::string(kXmlDecl) +
             "<BillRecords><appId>APP1</appId><date>d&amp;1</date>"
             "<keywords>k&gt;" +
             kNameGbk + "</keywords></BillRecords>",
         "APP1"},
    };
    for (const auto &c : cases) {
        // The empty Response has no statusCode, and the library takes that as success, so 0 is
        // expected for each case.
        EXPECT_EQ(0, run(response(""), c.call, c.appId)) << c.what;
        EXPECT_EQ(c.body, requestBody()) << c.what;
        // Position 0 means that the request starts with this text: the request line carries the
        // full URL, not just the path.
        EXPECT_EQ(0u, m_request.find(std::string("POST http://127.0.0.1:"))) << c.what;
        EXPECT_NE(std::string::npos,
                  m_request.find("/2013-12-26/Accounts/AC1" + std::string(c.path)))
            << c.what << ": " << m_request;
        // The length counts bytes after conversion and escaping. For the long name that is 300
        // times 6, so 1800 bytes for the name alone, not the 1200 the caller passed.
        EXPECT_NE(std::string::npos,
                  m_request.find("\r\nContent-Length:" + std::to_string(c.body.size()) + "\r\n"))
            << c.what;
    }
}

// Each case breaks one precondition and expects QUILVO_ERR_NULL, a log line naming the method, no
// connection, and records that are not written to.
TEST_F(SubAccountTest, ArgumentErrorsLeaveTheRecordsUntouched) {
    struct Case {
        const char *what;
        Call call;
        const char *appId;  // null: setAppId is never called
        // The expected log text. A null argument gives a line without values, such as
        // "friendlyName,appId", while an empty one gives "friendlyName=,appId=APP1", so the log
        // tells the two apart.
        std::string line;
    } cases[] = {
        {"create, no record", [&] { return createSubAccount(nullptr, "bob"); }, "APP1",
         "TRestClient::synCreateSubAccount, ERR_NULL,outData"},
        {"create, null name", [&] { return createSubAccount(&m_one, nullptr); }, "APP1",
         "TRestClient::synCreateSubAccount, ERR_NULL,friendlyName,appId"},
        {"create, empty name", [&] { return createSubAccount(&m_one, ""); }, "APP1",
         "TRestClient::synCreateSubAccount, ERR_NULL,friendlyName=,appId=APP1"},
        {"create before setAppId", [&] { return createSubAccount(&m_one, "bob"); }, nullptr,
         "TRestClient::synCreateSubAccount, ERR_NULL,friendlyName=bob,appId="},
        {"query, no record", [&] { return querySubAccount(nullptr, "bob"); }, "APP1",
         "TRestClient::synQuerySubAccountByName, ERR_NULL,outData"},
        {"query, null name", [&] { return querySubAccount(&m_one, nullptr); }, "APP1",
         "TRestClient::synQuerySubAccountByName, ERR_NULL,friendlyName,appId"},
        {"query before setAppId", [&] { return querySubAccount(&m_one, "bob"); }, nullptr,
         "TRestClient::synQuerySubAccountByName, ERR_NULL,friendlyName=bob,appId="},
        {"list, no record", [&] { return getSubAccounts(nullptr, 0, 10); }, "APP1",
         "TRestClient::synQuerySubAccounts, ERR_NULL,outData"},
        {"list before setAppId", [&] { return getSubAccounts(&m_list, 0, 10); }, nullptr,
         "TRestClient::synQuerySubAccounts ERR_NULL,appId="},
        {"bill, no record", [&] { return billRecords(nullptr, "20131226", nullptr); }, "APP1",
         "TRestClient::synGetBillRecordsURL, ERR_NULL,outData"},
        {"bill, null date", [&] { return billRecords(&m_bill, nullptr, "k"); }, "APP1",
         "TRestClient::synGetBillRecordsURL, ERR_NULL,date=NULL,appId=NULL"},
        {"bill, empty date", [&] { return billRecords(&m_bill, "", nullptr); }, "APP1",
         "TRestClient::synGetBillRecordsURL ERR_NULL,date=,appId=APP1"},
        {"bill before setAppId", [&] { return billRecords(&m_bill, "20131226", nullptr); }, nullptr,
         "TRestClient::synGetBillRecordsURL ERR_NULL,date=20131226,appId="},
    };
    // These lines are written at level 2 and no longer at level 1, which the end of the test
    // checks.
    setLogLevel(2);
    for (const auto &c : cases) {
        // All three records are filled for each case, so a write to a record that the call was not
        // even given is caught too.
        fillWith(m_one, 'x');
        fillWith(m_list, 'x');
        fillWith(m_bill, 'x');
        std::string log;
        int code = 0;
        log = logDuring([&] { code = run(response(""), c.call, c.appId); });
        EXPECT_EQ(QUILVO_ERR_NULL, code) << c.what;
        // The prefix and the line end are part of the search, so a shorter expected text cannot
        // match the beginning of a longer line.
        EXPECT_NE(std::string::npos, log.find("[RestClient] " + c.line + "\r\n"))
            << c.what << ": " << log;
        // The server was up and reachable, so zero connections show that the arguments are checked
        // before the network is touched.
        EXPECT_EQ(0, m_connections) << c.what;
        // Not even statusCode is set in the record, so for an argument error a caller has to look
        // at the return value.
        EXPECT_TRUE(allBytesAre(m_one, 'x') && allBytesAre(m_list, 'x') && allBytesAre(m_bill, 'x'))
            << c.what;
    }
    // Below threshold 1 the lines are not written.
    setLogLevel(1);
    // Calls the export directly instead of through run, as the null record is refused before a
    // server would be needed.
    const std::string quiet = logDuring([&] { createSubAccount(nullptr, "bob"); });
    EXPECT_EQ(std::string::npos, quiet.find("ERR_NULL")) << quiet;
}

// The exports cannot pass a null application id; the methods are checked
// directly for it.
TEST_F(SubAccountTest, NullApplicationIdIsRefused) {
    // Nothing has to listen at this address, because each call below is refused before it would
    // connect.
    TRestClient client("http://127.0.0.1", 1, "AC1", "tok", "", "", "", "");
    fillWith(m_one, 'x');
    fillWith(m_list, 'x');
    fillWith(m_bill, 'x');
    const std::string log = logDuring([&] {
        EXPECT_EQ(QUILVO_ERR_NULL, client.synCreateSubAccount(&m_one, nullptr, "bob"));
        EXPECT_EQ(QUILVO_ERR_NULL, client.synQuerySubAccountByName(&m_one, nullptr, "bob"));
        EXPECT_EQ(QUILVO_ERR_NULL, client.synQuerySubAccounts(&m_list, nullptr, 0, 1));
        // The date is valid here, yet the expected line is the same as for a null date: it names
        // both arguments and does not tell which one was null.
        EXPECT_EQ(QUILVO_ERR_NULL, client.synGetBillRecordsURL(&m_bill, nullptr, "d", nullptr));
    });
    EXPECT_NE(std::string::npos,
              log.find("TRestClient::synCreateSubAccount, ERR_NULL,friendlyName,appId\r\n"));
    EXPECT_NE(std::string::npos,
              log.find("TRestClient::synQuerySubAccountByName, ERR_NULL,friendlyName,appId\r\n"));
    EXPECT_NE(std::string::npos,
              log.find("TRestClient::synQuerySubAccounts, ERR_NULL,appId=NULL\r\n"));
    EXPECT_NE(std::string::npos,
              log.find("TRestClient::synGetBillRecordsURL, ERR_NULL,date=NULL,appId=NULL\r\n"));
    EXPECT_TRUE(allBytesAre(m_one, 'x') && allBytesAre(m_list, 'x') && allBytesAre(m_bill, 'x'));
}

// No init is called, so no client exists. QUILVO_ERR_NULL for a bad argument and
// QUILVO_ERR_NO_CLIENT for good ones show that the argument check comes before the search for a
// client.
TEST_F(SubAccountTest, WithoutAClientTheChecksStillComeFirst) {
    // The application id can be set without a client. Left out, the calls with good arguments
    // would fail on the missing id and never reach the client check.
    ASSERT_EQ(QUILVO_OK, setAppId("APP1"));
    fillWith(m_one, 'x');
    fillWith(m_list, 'x');
    fillWith(m_bill, 'x');
    EXPECT_EQ(QUILVO_ERR_NULL, createSubAccount(&m_one, ""));
    EXPECT_EQ(QUILVO_ERR_NO_CLIENT, createSubAccount(&m_one, "bob"));
    EXPECT_EQ(QUILVO_ERR_NO_CLIENT, querySubAccount(&m_one, "bob"));
    EXPECT_EQ(QUILVO_ERR_NULL, getSubAccounts(nullptr, 0, 1));
    EXPECT_EQ(QUILVO_ERR_NO_CLIENT, getSubAccounts(&m_list, 0, 1));
    EXPECT_EQ(QUILVO_ERR_NULL, billRecords(&m_bill, nullptr, nullptr));
    EXPECT_EQ(QUILVO_ERR_NO_CLIENT, billRecords(&m_bill, "d", nullptr));
    // A missing client leaves the records as untouched as an argument error does.
    EXPECT_TRUE(allBytesAre(m_one, 'x') && allBytesAre(m_list, 'x') && allBytesAre(m_bill, 'x'));
}

// A "SubAccount" element (named `name`) whose subAccountSid is sid.
std::string entry(const std::string &sid, const std::string &name = "SubAccount") {
    // The name is used for both tags, so a case can spell the element another way and still get
    // well-formed XML.
    return "<" + name + "><subAccountSid>" + sid + "</subAccountSid></" + name + ">";
}

std::string total(int n) { return "<totalCount>" + std::to_string(n) + "</totalCount>"; }

// Three limits meet here: the elements in the reply, totalCount, and the offset the caller passes.
// count is the smaller of the first two, and the offset then limits only how many entries are
// filled. Five elements with a total of 5 and offset 2 give count 5 but fill just A and B.
TEST_F(SubAccountTest, ListCountsAndFillsWithinItsBounds) {
    // More than any case fills, so a write past the expected end lands in an entry that the test
    // still checks.
    constexpr int kEntries = 10;
    const std::string five = entry("A") + entry("B") + entry("C") + entry("D") + entry("E");
    struct Case {
        const char *what;
        std::string reply;
        // Passed as the last argument of getSubAccounts, where it acts as the capacity of the
        // array. With 0 or a negative value the call counts but fills nothing.
        int offset;
        // A platform error such as 112310 is returned as it is. The list then has count 0 and no
        // filled entries, even though the reply carried an element.
        int code;
        int count;
        // Can be shorter than count. With A, a lower-case "subaccount" B, and C, all three are
        // counted, but stepping from one to the next matches the exact name, so only A and C are
        // filled and the third entry stays as it was.
        std::vector<std::string> filled;  // subAccountSid of entries 0, 1, ...
    } cases[] = {
        {"fewer elements than the total",
         entry("A") + entry("B") + entry("C") + total(5),
         10,
         0,
         3,
         {"A", "B", "C"}},
        {"fewer in the total than elements",
         total(2) + entry("A") + entry("B") + entry("C"),
         10,
         0,
         2,
         {"A", "B"}},
        {"offset smaller than the total", five + total(5), 2, 0, 5, {"A", "B"}},
        {"no totalCount", entry("A") + entry("B"), 10, 0, 0, {}},
        {"totalCount 0", entry("A") + total(0), 10, 0, 0, {}},
        {"a later totalCount wins, one without text is passed over",
         total(1) + entry("A") + entry("B") + total(2) + "<totalCount/>",
         10,
         0,
         2,
         {"A", "B"}},
        {"TOTALCOUNT in capitals", entry("A") + "<TOTALCOUNT>1</TOTALCOUNT>", 10, 0, 1, {"A"}},
        {"a platform error with elements",
         "<statusCode>112310</statusCode>" + entry("A") + total(1),
         10,
         112310,
         0,
         {}},
        {"mixed-case names: counted alike, stepped exactly",
         entry("A") + entry("B", "subaccount") + entry("C") + total(3),
         10,
         0,
         3,
         {"A", "C"}},
        {"offset 0", entry("A") + total(1), 0, 0, 1, {}},
        {"offset negative", entry("A") + total(1), -1, 0, 1, {}},
    };
    for (const auto &c : cases) {
        SubAccountInfo entries[kEntries];
        // A different byte from the one in m_list, so that entries the library leaves alone can be
        // recognised by their 's'.
        for (auto &e : entries) fillWith(e, 's');
        fillWith(m_list, 'x');
        // Must follow the fill above, which has just overwritten this pointer.
        m_list.subAccounts = entries;
        EXPECT_EQ(c.code,
                  run(response(c.reply), [&] { return getSubAccounts(&m_list, 0, c.offset); }))
            << c.what << ", statusMsg: " << m_list.statusMsg;
        EXPECT_EQ(c.code, m_list.statusCode) << c.what;
        EXPECT_EQ(c.count, m_list.count) << c.what;
        EXPECT_STREQ("", m_list.statusMsg) << c.what;
        // The library writes through the caller's pointer but must not replace it.
        EXPECT_EQ(entries, m_list.subAccounts) << c.what;
        for (std::size_t j = 0; j < kEntries; ++j) {
            if (j < c.filled.size()) {
                EXPECT_EQ(c.filled[j], entries[j].subAccountSid) << c.what << ", entry " << j;
                // The replies hold no voipPwd, so an empty string here instead of 's' bytes shows
                // that an entry is cleared before its fields are copied in.
                EXPECT_STREQ("", entries[j].voipPwd) << c.what << ": cleared before filling";
            } else {
                // This includes entries that count covers. With count 5 and offset 2, entries 2 to
                // 4 hold no data, so a caller may read only up to the smaller of the two.
                EXPECT_TRUE(allBytesAre(entries[j], 's')) << c.what << ", entry " << j;
            }
        }
    }
}

// The first entry checks each field, the second what happens to repeated, empty, missing and
// differently spelled elements.
TEST_F(SubAccountTest, ListEntriesTakeEveryFieldFromTheReply) {
    SubAccountInfo entries[2];
    for (auto &e : entries) fillWith(e, 's');
    m_list.subAccounts = entries;
    const std::string reply = response(
        "<statusCode>000000</statusCode><totalCount>2</totalCount>"
        "<SubAccount><subAccountSid>S1</subAccountSid><subToken>T1</subToken>"
        "<voipAccount>V1</voipAccount><voipPwd>P1</voipPwd>"
        "<dateCreated>2013-12-26 10:23:45.123</dateCreated><friendlyName>" +
        kNameUtf8 +
        "</friendlyName><other>o</other></SubAccount>"
        "<SubAccount><SUBACCOUNTSID>S2</SUBACCOUNTSID><voipPwd/><voipAccount>V2</voipAccount>"
        "<voipAccount>V2b</voipAccount></SubAccount>");
    // The status text 000000 is read as a number and so becomes 0, which means success.
    ASSERT_EQ(0, run(reply, [&] { return getSubAccounts(&m_list, 0, 2); })) << m_list.statusMsg;
    EXPECT_EQ(2, m_list.count);
    EXPECT_STREQ("S1", entries[0].subAccountSid);
    EXPECT_STREQ("T1", entries[0].subToken);
    EXPECT_STREQ("V1", entries[0].voipAccount);
    EXPECT_STREQ("P1", entries[0].voipPwd);
    // Only the first 19 characters fit the field, so the ".123" of the reply is dropped.
    EXPECT_STREQ("2013-12-26 10:23:45", entries[0].dateCreated);
    // Unlike create and query, which give back the caller's own name, the list takes it from the
    // reply and leaves it in UTF-8.
    EXPECT_EQ(kNameUtf8, entries[0].friendlyName) << "the reply's name, as the reply gives it";
    // Field names are matched without regard to case, though stepping between the SubAccount
    // elements is not.
    EXPECT_STREQ("S2", entries[1].subAccountSid);
    EXPECT_STREQ("V2b", entries[1].voipAccount) << "a repeated element overwrites";
    EXPECT_STREQ("", entries[1].voipPwd) << "missing in the reply, cleared in the entry";
    EXPECT_STREQ("", entries[1].subToken);
    EXPECT_STREQ("", entries[1].friendlyName);
    // The bytes after the method name are the separator that the summary lines of create and query
    // use. Searching with them skips the list's other log lines.
    EXPECT_EQ(std::string::npos, logText().find("TRestClient::synQuerySubAccounts\xEF\xBC\x8C"))
        << "the list writes no summary line";
}

TEST_F(SubAccountTest, ListWithoutAnArrayOnlyCounts) {
    fillWith(m_list, 'x');
    // Replaces the garbage pointer left by the fill with null, which the library must take as "no
    // array" and not write through.
    m_list.subAccounts = nullptr;
    ASSERT_EQ(0, run(response(entry("A") + entry("B") + total(2)),
                     [&] { return getSubAccounts(&m_list, 0, 10); }));
    // The offset of 10 would allow both entries to be filled, so count does not depend on whether
    // there is an array to fill.
    EXPECT_EQ(2, m_list.count);
    EXPECT_EQ(nullptr, m_list.subAccounts);
}

// Create and query read their replies alike, so the same cases run for both, ten runs in all. The
// records take each field from the reply except friendlyName, which is the caller's own.
TEST_F(SubAccountTest, CreateAndQueryKeepTheReplyAndTheCallersName) {
    // Longer than the field holds: 64 of the 70 characters are expected back.
    const std::string seventy(70, 'n');
    struct Op {
        const char *name;
        // Both exports have this signature, which lets a plain function pointer stand for either.
        int (*call)(SubAccountResult *, const char *);
    } ops[] = {{"TRestClient::synCreateSubAccount", createSubAccount},
               {"TRestClient::synQuerySubAccountByName", querySubAccount}};
    struct Case {
        const char *what;
        std::string reply;
        std::string name;
        // Unlike the list, which stays empty on a platform error, these calls keep the fields that
        // came with it: code 111100 still leaves S1 in the record.
        int code;
        const char *sid, *token, *voip, *pwd, *date;
        // The expected name is the one passed in, in its original GBK bytes, cut if too long. It
        // is copied only when the reply has a SubAccount element, so it stays empty for a reply
        // with just a status.
        std::string friendlyName;
    } cases[] = {
        {"all fields; the reply's name is not taken",
         "<statusCode>000000</statusCode><SubAccount><subAccountSid>S1</subAccountSid>"
         "<subToken>T1</subToken><voipAccount>V1</voipAccount><voipPwd>P1</voipPwd>"
         "<dateCreated>2013-12-26 10:23:45</dateCreated><friendlyName>other</friendlyName>"
         "<voipPwd/></SubAccount>",
         kNameGbk, 0, "S1", "T1", "V1", "P1", "2013-12-26 10:23:45", kNameGbk},
        {"names without regard to case, long texts cut",
         "<subaccount><SUBACCOUNTSID>" + std::string(40, 's') +
             "</SUBACCOUNTSID><DateCreated>2013-12-26 10:23:45.123456</DateCreated></subaccount>",
         seventy, 0, "ssssssssssssssssssssssssssssssss", "", "", "", "2013-12-26 10:23:45",
         seventy.substr(0, 64)},
        {"a second SubAccount overwrites field by field",
         "<SubAccount><subAccountSid>S1</subAccountSid><voipAccount>V1</voipAccount></SubAccount>"
         "<SubAccount><subAccountSid>S2</subAccountSid></SubAccount>",
         "bob", 0, "S2", "", "V1", "", "", "bob"},
        {"no SubAccount: the name is not copied", "<statusCode>0</statusCode>", "bob", 0, "", "",
         "", "", "", ""},
        {"a platform error keeps what came with it",
         "<statusCode>111100</statusCode><SubAccount><subAccountSid>S1</subAccountSid>"
         "</SubAccount>",
         "bob", 111100, "S1", "", "", "", "", "bob"},
    };
    for (const auto &op : ops) {
        for (const auto &c : cases) {
            // The filler makes an expected empty string meaningful: the library has to clear the
            // record, as otherwise 'x' bytes would remain.
            fillWith(m_one, 'x');
            EXPECT_EQ(c.code,
                      run(response(c.reply), [&] { return op.call(&m_one, c.name.c_str()); }))
                << op.name << ", " << c.what << ", statusMsg: " << m_one.statusMsg;
            EXPECT_EQ(c.code, m_one.statusCode) << op.name << ", " << c.what;
            // Stays empty for the error code as well, since the replies contain no status message
            // and the library puts in none of its own.
            EXPECT_STREQ("", m_one.statusMsg) << op.name << ", " << c.what;
            EXPECT_STREQ(c.sid, m_one.subAccountSid) << op.name << ", " << c.what;
            EXPECT_STREQ(c.token, m_one.subToken) << op.name << ", " << c.what;
            EXPECT_STREQ(c.voip, m_one.voipAccount) << op.name << ", " << c.what;
            // In the first case an empty voipPwd element follows the one with P1. An element
            // without text is passed over, so P1 stays.
            EXPECT_STREQ(c.pwd, m_one.voipPwd) << op.name << ", " << c.what;
            EXPECT_STREQ(c.date, m_one.dateCreated) << op.name << ", " << c.what;
            EXPECT_EQ(c.friendlyName, m_one.friendlyName) << op.name << ", " << c.what;
        }
    }
    // The summary line, the name in UTF-8 like the whole log.
    const std::string log = logText();
    for (const auto &op : ops) {
        // This line comes from the first case, whose name is GBK in the record but UTF-8 in the
        // log. It lists the sid and the voip account but neither the token nor the password.
        EXPECT_NE(std::string::npos,
                  log.find(std::string(op.name) +
                           "\xEF\xBC\x8CstatusCode=0,statusMsg=,dateCreated=2013-12-26 10:23:45,"
                           "subAccountSid=S1,voipAccount=V1,friendlyName=" +
                           kNameUtf8 + "\r\n"))
            << op.name;
    }
}

// Follows the address and the token from reply to record. Both are matched without regard to case,
// an empty element does not erase an earlier value, and an error code does not discard the
// address.
TEST_F(SubAccountTest, BillRecordsReply) {
    const std::string longUrl = "http://x/" + std::string(600, 'u');
    struct Case {
        const char *what;
        std::string reply;
        int code;
        std::string downurl;
        const char *token;
    } cases[] = {
        {"address and token",
         "<statusCode>000000</statusCode><downurl>http://x/bill.zip</downurl><token>tk1</token>", 0,
         "http://x/bill.zip", "tk1"},
        {"no token", "<downurl>http://x/b</downurl>", 0, "http://x/b", ""},
        {"an empty token is passed over", "<token>tk1</token><token/><downurl/>", 0, "", "tk1"},
        {"names without regard to case", "<DOWNURL>http://x/c</DOWNURL><Token>tk2</Token>", 0,
         "http://x/c", "tk2"},
        {"a long address is cut", "<downurl>" + longUrl + "</downurl>", 0, longUrl.substr(0, 511),
         ""},
        {"a platform error keeps the address",
         "<statusCode>112314</statusCode><downurl>http://x/d</downurl>", 112314, "http://x/d", ""},
    };
    for (const auto &c : cases) {
        // Makes sure that an expected empty token or address was really cleared and not left over
        // from the case before.
        fillWith(m_bill, 'x');
        EXPECT_EQ(c.code,
                  run(response(c.reply), [&] { return billRecords(&m_bill, "20131226", nullptr); }))
            << c.what << ", statusMsg: " << m_bill.statusMsg;
        EXPECT_EQ(c.code, m_bill.statusCode) << c.what;
        EXPECT_STREQ("", m_bill.statusMsg) << c.what;
        EXPECT_EQ(c.downurl, m_bill.downurl) << c.what;
        EXPECT_STREQ(c.token, m_bill.token) << c.what;
    }
    // The address is in the summary line, but the token that came with it is not.
    EXPECT_NE(std::string::npos,
              logText().find("TRestClient::synGetBillRecordsURL\xEF\xBC\x8CstatusCode=0,"
                             "statusMsg=,downurl=http://x/bill.zip\r\n"));
}

// Level 5 writes the transport's copies of every request and reply.
TEST_F(SubAccountTest, NoSecretInTheLog) {
    // Each secret is a distinctive text that occurs nowhere else, so finding it in the log can
    // only mean that the real value was written.
    const std::string subAccount =
        "<SubAccount><subAccountSid>S1</subAccountSid><subToken>SUBTOKEN-SECRET</subToken>"
        "<voipAccount>V1</voipAccount><voipPwd>VOIPPWD-SECRET</voipPwd></SubAccount>";
    SubAccountInfo entries[1];
    m_list.subAccounts = entries;
    // At a lower level the copies of requests and replies would not be written, and the checks for
    // missing secrets would pass without testing anything.
    ASSERT_EQ(5, g_logLevel);
    ASSERT_EQ(0, run(response(subAccount), [&] { return createSubAccount(&m_one, "bob"); }));
    // The caller still gets the true value. Only the log's copy is blanked, not the reply that is
    // parsed.
    EXPECT_STREQ("SUBTOKEN-SECRET", m_one.subToken);
    EXPECT_STREQ("VOIPPWD-SECRET", m_one.voipPwd);
    ASSERT_EQ(0, run(response(subAccount), [&] { return querySubAccount(&m_one, "bob"); }));
    ASSERT_EQ(0,
              run(response(subAccount + total(1)), [&] { return getSubAccounts(&m_list, 0, 1); }));
    EXPECT_STREQ("VOIPPWD-SECRET", entries[0].voipPwd);
    ASSERT_EQ(0, run(response("<downurl>http://x/b</downurl><token>BILLTOKEN-SECRET</token>"),
                     [&] { return billRecords(&m_bill, "20131226", nullptr); }));
    EXPECT_STREQ("BILLTOKEN-SECRET", m_bill.token);
    // A platform error logs the request with its code.
    ASSERT_EQ(112310, run(response("<statusCode>112310</statusCode>" + subAccount),
                          [&] { return createSubAccount(&m_one, "bob"); }));

    const std::string log = logText();
    // An empty element in the log proves that the reply was written and blanked. Without this
    // check a log that held no reply at all would pass the search below.
    EXPECT_NE(std::string::npos, log.find("<subToken></subToken>")) << "the reply was logged";
    EXPECT_NE(std::string::npos, log.find("<token></token>")) << "the reply was logged";
    // The last text is the account token that run hands to setAccount, so the request side is
    // covered as well as the replies.
    for (const char *secret :
         {"SUBTOKEN-SECRET", "VOIPPWD-SECRET", "BILLTOKEN-SECRET", "secret-token"}) {
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
    }
}

// The reply's element names are read without regard to case, white space
// may follow the "<" and end the name, an attribute may hold "/>": a secret
// written so is still a secret and must be blanked in the log too.
TEST_F(SubAccountTest, NoSecretInTheLogUnderAnotherSpelling) {
    // The vertical tab in the VoipPwd tag counts as white space that ends the name. The value
    // still reaches the record, so the log has to recognise the tag just as the parser does.
    const std::string subAccount =
        "<SubAccount><subAccountSid>S1</subAccountSid><SUBTOKEN>CASE-SUBTOKEN</SUBTOKEN>"
        "<VoipPwd\v>CASE-VOIPPWD</VoipPwd></SubAccount>";
    ASSERT_EQ(0, run(response(subAccount), [&] { return createSubAccount(&m_one, "bob"); }));
    EXPECT_STREQ("CASE-SUBTOKEN", m_one.subToken);
    EXPECT_STREQ("CASE-VOIPPWD", m_one.voipPwd);
    // The "/>" sits inside a quoted attribute value. Taken for the end of an empty element, it
    // would leave the text after the tag unblanked, although the parser reads that text as the
    // token.
    ASSERT_EQ(0, run(response("<downurl>http://x/b</downurl>< Token a='/>'>CASE-BILLTOKEN</Token>"),
                     [&] { return billRecords(&m_bill, "20131226", nullptr); }));
    EXPECT_STREQ("CASE-BILLTOKEN", m_bill.token);

    const std::string log = logText();
    // The tag keeps its own spelling in the log and only the text between the tags is removed.
    EXPECT_NE(std::string::npos, log.find("<SUBTOKEN></SUBTOKEN>")) << "the reply was logged";
    for (const char *secret : {"CASE-SUBTOKEN", "CASE-VOIPPWD", "CASE-BILLTOKEN"}) {
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
    }
}

// A request that could never be sent is refused whole: nothing goes out.
TEST_F(SubAccountTest, OversizedRequestIsACodingError) {
    // Large enough to be refused while the body is being built, before any headers are added.
    const std::string overBody(600000, 'a');  // the body alone is past the limit
    // Chosen close under the limit, so that the XML around the name still fits but the headers
    // push the whole text over it. This reaches the second size check, which the longer text never
    // gets to.
    const std::string overText(524200, 'a');  // the body fits, the whole request does not
    struct Case {
        const char *what;
        Call call;
        // The levels show the threshold of each line: create writes it at 2 but not at 1, while
        // bill records writes it even at 0.
        int level;
        const char *line;  // null: not written at this level
    } cases[] = {
        {"create, body", [&] { return createSubAccount(&m_one, overBody.c_str()); }, 2,
         "TRestClient::synCreateSubAccount,coding error,ret=171311"},
        {"create, request text", [&] { return createSubAccount(&m_one, overText.c_str()); }, 2,
         "TRestClient::synCreateSubAccount,coding error,ret=171311"},
        {"create, line has threshold 1", [&] { return createSubAccount(&m_one, overBody.c_str()); },
         1, nullptr},
        {"query, body", [&] { return querySubAccount(&m_one, overBody.c_str()); }, 2,
         "TRestClient::synQuerySubAccountByName,coding error,ret=171311"},
        {"bill, line is always written",
         [&] { return billRecords(&m_bill, "20131226", overBody.c_str()); }, 0,
         "TRestClient::synGetBillRecordsURL,coding error,ret=171311"},
    };
    for (const auto &c : cases) {
        setLogLevel(c.level);
        std::string log;
        int code = 0;
        log = logDuring([&] { code = run(response(""), c.call); });
        // QUILVO_ERR_CODING is the 171311 that the expected lines give as ret.
        EXPECT_EQ(QUILVO_ERR_CODING, code) << c.what;
        // The size is checked before connecting, so the server never sees even the beginning of
        // the request.
        EXPECT_EQ(0, m_connections) << c.what;
        if (c.line != nullptr) {
            EXPECT_NE(std::string::npos, log.find(std::string(c.line) + "\r\n")) << c.what;
        } else {
            EXPECT_EQ(std::string::npos, log.find("coding error")) << c.what;
        }
    }
    // Unlike an argument error, which leaves the record untouched, this error is also stored in
    // statusCode. m_one was last used by the query case and m_bill by the bill case.
    EXPECT_EQ(QUILVO_ERR_CODING, m_one.statusCode);
    EXPECT_EQ(QUILVO_ERR_CODING, m_bill.statusCode);
}

}  // namespace
