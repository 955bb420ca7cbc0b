// errorDetail(): why the calling thread's last call failed, for each kind of
// failure, whatever the log level.
#include <gtest/gtest.h>
#include <netdb.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "QuilvoRestSDK.h"
#include "SimServer.h"
#include "support/HttpReplies.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {

using testing_support::Script;
using testing_support::ScriptedServer;

constexpr char kAppId[] = "APP1";

// Timeout, CA file and log level are settings of the library, not of one client, so TearDown puts
// them back after unInit for whichever test runs next.
class ErrorDetailTest : public ::testing::Test {
protected:
    void SetUp() override { setLogLevel(0); }
    void TearDown() override {
        unInit();
        setLogLevel(5);
        setTimeout(30000);
        setCaFile(nullptr);
    }
    // The account query against a server that plays `script`.
    int query(const Script &script) {
        // The server lives only as long as this function. Callers read errorDetail() after it is
        // gone, which works because the text is kept for the thread, not with the connection. The
        // account is set again each time, since it has to follow init.
        ScriptedServer server(script);
        init("http://127.0.0.1", server.port());
        setAccount("AC1", "secret-token");
        AccountInfoResult rec;
        return queryAccountInfo(&rec);
    }
    testing_support::ScopedTempDir m_dir;
};

TEST_F(ErrorDetailTest, ArgumentErrorsNameTheArgument) {
    AccountInfoResult account;
    TemplateSMSResult sms;
    CallResult call;
    // The null second entry is reported only by the last step. The earlier sends stop at the
    // template id and then at the app id, which are checked before the data.
    const char *data[] = {"1", nullptr};
    // Each call overwrites the detail: check them one at a time.
    struct Step {
        // The steps share one client and their order matters. Until the init that succeeds there
        // is no client, so a valid setAccount fails with QUILVO_ERR_NO_CLIENT; after it, the app
        // id and the account are missing until their own steps set them.
        std::function<int()> call;
        const char *detail;
    } steps[] = {
        {[] { return init(nullptr, 1); }, "rest_addr is null"},
        {[] { return init("h", -2); }, "rest_port is -2, not above 0"},
        {[] { return setAccount("AC1", ""); }, "AccountToken is empty"},
        {[] { return setAccount("AC1", "t"); }, errorText(QUILVO_ERR_NO_CLIENT)},
        {[&] { return queryAccountInfo(nullptr); }, "outData is null"},
        {[] { return setTimeout(-1); }, "ms is negative"},
        {[] { return setProxy("socks5://p:1"); },
         "url: the proxy URL does not start with \"http://\""},
        {[] { return init("http://127.0.0.1", 1); }, ""},
        {[&] { return sendTemplateSMS(&sms, "138", nullptr, data, 2); }, "templateId is null"},
        {[&] { return sendTemplateSMS(&sms, "138", "1", data, 2); },
         "appId is empty: call setAppId after init"},
        {[] { return setAppId(kAppId); }, ""},
        {[&] { return voiceVerify(&call, "138", "", 2, "", "", "", "", "", ""); },
         "verifyCode is empty"},
        {[&] { return queryAccountInfo(&account); },
         "no main account id or token: call setAccount after init"},
        {[] { return setAccount("AC1", "t"); }, ""},
        {[&] { return sendTemplateSMS(&sms, "138", "1", data, 2); }, "dataArr[1] is null"},
    };
    for (const Step &step : steps) {
        const int code = step.call();
        EXPECT_STREQ(step.detail, errorDetail()) << "code " << code;
        // Checks both directions: an empty detail goes with QUILVO_OK and with no other code.
        EXPECT_EQ(*step.detail == '\0', code == QUILVO_OK) << step.detail;
    }
}

TEST_F(ErrorDetailTest, TransportAndReplyFailures) {
    // A line break in the host would end a header line early, so the query has to fail while the
    // request is built, before anything is sent.
    init("http://bad\r\nhost", 80);
    setAccount("AC1", "t");
    AccountInfoResult unsent;
    EXPECT_EQ(QUILVO_ERR_CODING, queryAccountInfo(&unsent));
    EXPECT_STREQ("the request does not fit its buffer or the server host holds a line break",
                 errorDetail());

    int closedPort;
    {
        // Borrows a free port and gives it up at the closing brace, so that the connection below
        // is refused. The braces around Script() matter: with parentheses this line would declare
        // a function.
        ScriptedServer gone{Script()};
        closedPort = gone.port();
    }
    init("http://127.0.0.1", closedPort);
    setAccount("AC1", "t");
    AccountInfoResult rec;
    EXPECT_EQ(QUILVO_ERR_HTTP_REQUEST, queryAccountInfo(&rec));
    EXPECT_STREQ("Connection refused", errorDetail());

    // The 200 set here must reappear in the detail. The default comes back afterwards so that the
    // table below does not run under the short limit.
    setTimeout(200);
    EXPECT_EQ(QUILVO_ERR_HTTP_REQUEST, query(Script().holdUntilStopped()));
    EXPECT_STREQ("timed out after 200 ms", errorDetail());
    setTimeout(30000);

    // The code is the HTTP status or the platform's statusCode read as a number when there is one:
    // 503 stays 503, "112310" gives 112310 and "000000" gives 0. Replies that yield neither get
    // one of the library's own codes.
    struct Case {
        std::string reply;
        int code;
        const char *detail;
    } cases[] = {
        {testing_support::httpReply("503 Service Unavailable", ""), 503, "HTTP status 503"},
        {"garbage\r\n\r\n", QUILVO_ERR_HTTP_REQUEST, "the reply is empty or not an HTTP reply"},
        {testing_support::okReply("<Other/>"), QUILVO_ERR_NO_RESPONSE,
         "the HTTP 200 reply has no Response element"},
        {testing_support::okReply("<Response><statusCode>112310</statusCode>"
                                  "<statusMsg>no such template</statusMsg></Response>"),
         112310, "platform statusCode 112310: no such template"},
        {testing_support::okReply("<Response><statusCode>000000</statusCode></Response>"), 0, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.code, query(Script().send(c.reply))) << c.detail;
        EXPECT_STREQ(c.detail, errorDetail());
    }
}

TEST_F(ErrorDetailTest, ResolverText) {
    // The .invalid top-level domain is reserved and never registered, so the lookup should fail on
    // every network.
    constexpr char kHost[] = "no-such-host.invalid";
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // The failure differs between machines, for example between an unknown name and a resolver
    // that cannot be reached. Asking the resolver first gives the text the library must report
    // here.
    const int resolved = getaddrinfo(kHost, "80", &hints, &found);
    if (found != nullptr) freeaddrinfo(found);
    // Some resolvers answer for any name, and EAI_SYSTEM leaves the real reason in errno, so
    // neither gives a text to compare with.
    if (resolved == 0 || resolved == EAI_SYSTEM) GTEST_SKIP() << "the resolver answers oddly here";
    init(("http://" + std::string(kHost)).c_str(), 80);
    setAccount("AC1", "t");
    AccountInfoResult rec;
    EXPECT_EQ(QUILVO_ERR_HTTP_REQUEST, queryAccountInfo(&rec));
    EXPECT_STREQ(gai_strerror(resolved), errorDetail());
}

TEST_F(ErrorDetailTest, CertificateCheckAndThreadsOfTheirOwn) {
    quilvo_sim::Options options;
    options.accounts.push_back({"AC1", "secret-token", "x"});
    options.appIds = {kAppId};
    quilvo_sim::Server server(options);
    ASSERT_TRUE(server.start()) << server.error();
    ASSERT_EQ(QUILVO_OK, init(server.serverAddress().c_str(), server.port()));
    ASSERT_EQ(QUILVO_OK, setAccount("AC1", "secret-token"));
    AccountInfoResult rec;
    // No CA file has been set yet, so the simulator's certificate has no known issuer. The text
    // expected below is OpenSSL's own for that result.
    EXPECT_EQ(QUILVO_ERR_HTTP_REQUEST, queryAccountInfo(&rec)) << "the CA is not trusted";
    EXPECT_STREQ("unable to get local issuer certificate", errorDetail());

    // Another thread's success leaves this thread's detail as it was.
    std::string other = "unset";
    // The thread is joined at once, so its captured references stay valid and the two threads
    // never call the library together. It collects its detail before and after the call, so an
    // empty result covers both.
    std::thread([&] {
        other = errorDetail();
        ASSERT_EQ(QUILVO_OK, setCaFile(server.caPemPath().c_str()));
        AccountInfoResult mine;
        EXPECT_EQ(QUILVO_OK, queryAccountInfo(&mine)) << mine.statusMsg;
        other += errorDetail();
    }).join();
    EXPECT_EQ("", other) << "a new thread starts empty; a success leaves it empty";
    EXPECT_STREQ("unable to get local issuer certificate", errorDetail());
    // The CA file set by the other thread holds for this one too; only the detail belongs to a
    // thread. This thread's own success is what clears its old text.
    EXPECT_EQ(QUILVO_OK, queryAccountInfo(&rec));
    EXPECT_STREQ("", errorDetail());
}

}  // namespace
