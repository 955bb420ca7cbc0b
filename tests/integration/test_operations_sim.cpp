// Every operation end to end against the simulator over verified TLS: the
// records the host gets back, and what the platform received compared with
// what the host sent.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "QuilvoRestSDK.h"
#include "SimServer.h"
#include "support/SimHost.h"
#include "support/TempDir.h"

namespace {

using testing_support::logText;

// These three values configure both sides: startServer gives them to the simulator as its known
// account and application, and to the library as the host's credentials.
constexpr char kSid[] = "AC1";
constexpr char kToken[] = "secret-token-1";
constexpr char kApp[] = "APP1";

// "验证码" and "中文" in the host's GBK, and their UTF-8 forms.
constexpr char kCodeWordGbk[] = "\xD1\xE9\xD6\xA4\xC2\xEB";
constexpr char kCodeWordUtf8[] = "\xE9\xAA\x8C\xE8\xAF\x81\xE7\xA0\x81";
constexpr char kZhongGbk[] = "\xD6\xD0";
constexpr char kZhongUtf8[] = "\xE4\xB8\xAD";

std::string repeated(const char *piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Gives a test its own simulator and its own directory for the simulator's state file, so accounts
// made in one test are not there in the next.
class OperationsTest : public ::testing::Test {
protected:
    void SetUp() override { startServer(); }
    // The library is driven through free functions, so its settings outlive the fixture object.
    // They are put back here; the sub-account test, for instance, leaves the code page at UTF-8.
    void TearDown() override {
        unInit();
        setCaFile(nullptr);
        setCodePage("CP936");
        setLogLevel(5);
    }
    // Runs from SetUp and again in the middle of the restart test, so it must cope with a server
    // that already exists. A failed ASSERT here leaves this function but does not by itself stop
    // the test that called it.
    void startServer() {
        quilvo_sim::Options options;
        quilvo_sim::Account account;
        account.sid = kSid;
        account.token = kToken;
        options.accounts.push_back(account);
        options.appIds.push_back(kApp);
        options.templateIds[kApp] = {"1", "7"};
        // The path is the same for a second start within one test, which is what lets accounts
        // outlive the server object.
        options.statePath = (m_dir.path() / "sim-state.json").string();
        // The old server has to go first. The assignment below builds the new object before it
        // drops the old one, so without this reset two servers would exist at once over the same
        // state file.
        m_server.reset();
        m_server = std::make_unique<quilvo_sim::Server>(options);
        ASSERT_TRUE(m_server->start()) << m_server->error();
        ASSERT_EQ(QUILVO_OK, testing_support::useSimulator(*m_server, kSid, kToken, kApp));
    }

    // Declared before m_server because members are destroyed in reverse order: the server is gone
    // before the directory that holds its state file.
    testing_support::ScopedTempDir m_dir;
    std::unique_ptr<quilvo_sim::Server> m_server;
};

TEST_F(OperationsTest, TemplateSmsArrivesWithItsChineseDataTexts) {
    // One text needs conversion from GBK, the other holds characters that are special in XML. Both
    // must reach the platform as plain text, so "5<&>" is compared unescaped below.
    const char *data[] = {kCodeWordGbk, "5<&>"};
    TemplateSMSResult rec;
    ASSERT_EQ(QUILVO_OK, sendTemplateSMS(&rec, "13800000000", "7", data, 2)) << rec.statusMsg;
    EXPECT_EQ(32u, std::strlen(rec.smsMessageSid));
    EXPECT_EQ(19u, std::strlen(rec.dateCreated));

    // Stops the test when nothing arrived, since front() on an empty container is undefined. The
    // message is then copied, so it does not depend on what messages() returns.
    ASSERT_EQ(1u, m_server->messages().size());
    const auto message = m_server->messages().front();
    EXPECT_EQ("13800000000", message.to);
    EXPECT_EQ("7", message.templateId);
    EXPECT_EQ(kApp, message.appId);
    ASSERT_TRUE(message.datas.has_value());
    EXPECT_EQ((std::vector<std::string>{kCodeWordUtf8, "5<&>"}), *message.datas);
    EXPECT_EQ(rec.smsMessageSid, message.smsMessageSid);

    // startServer gives the application templates 1 and 7, so 99 is refused. The count after it is
    // still 1, which shows that the refused request left no message behind.
    EXPECT_EQ(111120, sendTemplateSMS(&rec, "13800000000", "99", data, 2))
        << "a template the application does not have";
    EXPECT_EQ(1u, m_server->messages().size());
}

TEST_F(OperationsTest, AnnouncementCallCarriesALongChineseTextWhole) {
    // The character takes two bytes in GBK and three in UTF-8, so 600 bytes go in and 900 must
    // come out. A cut or a buffer sized for the input would show in the comparison below.
    const std::string text = repeated(kZhongGbk, 300);
    CallResult rec;
    // Null and empty arguments differ: the empty string arrives as an empty displayNum, while the
    // null ones must leave no setting at all.
    ASSERT_EQ(QUILVO_OK, landingCall(&rec, "13800000000", nullptr, text.c_str(), 2, "", nullptr,
                                     "order-42", nullptr, nullptr, nullptr, nullptr, "0"))
        << rec.statusMsg;
    EXPECT_EQ(32u, std::strlen(rec.callSid));

    ASSERT_EQ(1u, m_server->calls().size());
    const auto call = m_server->calls().front();
    EXPECT_EQ("Calls/LandingCalls", call.operation);
    EXPECT_EQ("13800000000", call.to);
    const std::map<std::string, std::string> expected = {{"mediaTxt", repeated(kZhongUtf8, 300)},
                                                         {"playTimes", "2"},
                                                         {"displayNum", ""},
                                                         {"userData", "order-42"},
                                                         {"playMode", "0"}};
    // The whole map is compared, so a setting that was sent without being asked for fails the test
    // just as a missing one does.
    EXPECT_EQ(expected, call.settings);
    EXPECT_EQ(rec.callSid, call.callSid);
}

TEST_F(OperationsTest, VoiceVerificationReachesThePlatformButNotTheLog) {
    CallResult rec;
    // The value "ignored" is accepted but has no place in the expected settings, so the call must
    // succeed without passing it on.
    ASSERT_EQ(QUILVO_OK, voiceVerify(&rec, "13800000000", "246810", 3, nullptr, nullptr, "zh",
                                     nullptr, "ignored", "60"))
        << rec.statusMsg;
    EXPECT_EQ(32u, std::strlen(rec.callSid));
    ASSERT_EQ(1u, m_server->calls().size());
    const auto call = m_server->calls().front();
    EXPECT_EQ("Calls/VoiceVerify", call.operation);
    EXPECT_EQ("246810", call.verifyCode);
    const std::map<std::string, std::string> expected = {
        {"playTimes", "3"}, {"lang", "zh"}, {"maxCallTime", "60"}};
    EXPECT_EQ(expected, call.settings);
    EXPECT_EQ(std::string::npos, logText().find("246810"));
}

TEST_F(OperationsTest, IvrDialNamesTheNumberAndItsSettings) {
    IvrDialResult rec;
    // The ampersand has to survive the XML of the request, and the null last argument must add no
    // setting. The second call below passes "0571" there and finds it as disnumber.
    ASSERT_EQ(QUILVO_OK, ivrDial(&rec, "13800000000", "u&1", true, nullptr)) << rec.statusMsg;
    EXPECT_EQ(32u, std::strlen(rec.callSid));
    ASSERT_EQ(1u, m_server->calls().size());
    const auto call = m_server->calls().front();
    EXPECT_EQ("ivr/dial", call.operation);
    EXPECT_EQ("13800000000", call.to);
    const std::map<std::string, std::string> expected = {{"userdata", "u&1"}, {"record", "true"}};
    EXPECT_EQ(expected, call.settings);

    ASSERT_EQ(QUILVO_OK, ivrDial(&rec, "13900000000", nullptr, false, "0571"));
    // Two calls are recorded by now, so the newest is read from the back.
    EXPECT_EQ("false", m_server->calls().back().settings.at("record"));
    EXPECT_EQ("0571", m_server->calls().back().settings.at("disnumber"));
}

TEST_F(OperationsTest, SubAccountsAreCreatedListedInPagesAndFoundByName) {
    // Query by name sends the caller's bytes, so this host speaks UTF-8.
    ASSERT_EQ(QUILVO_OK, setCodePage("UTF-8"));
    // The middle name holds non-ASCII bytes, so creation, listing and the query by name are
    // checked with more than plain letters.
    const std::string names[] = {"alpha", std::string(kCodeWordUtf8) + "-2", "gamma"};
    SubAccountResult created[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(QUILVO_OK, createSubAccount(&created[i], names[i].c_str()))
            << created[i].statusMsg;
        EXPECT_EQ(32u, std::strlen(created[i].subAccountSid));
        EXPECT_EQ(names[i], created[i].friendlyName);
    }
    SubAccountResult again;
    EXPECT_EQ(111121, createSubAccount(&again, "alpha")) << "a duplicate name is refused";

    // The caller owns the array that receives the entries, and list points to it. It has room for
    // two, which is why both calls below ask for no more than two.
    SubAccountInfo page[2];
    SubAccountListResult list;
    list.subAccounts = page;
    ASSERT_EQ(QUILVO_OK, getSubAccounts(&list, 0, 2)) << list.statusMsg;
    EXPECT_EQ(2, list.count);
    EXPECT_STREQ(created[0].subAccountSid, page[0].subAccountSid);
    EXPECT_STREQ(created[1].subAccountSid, page[1].subAccountSid);
    EXPECT_EQ(names[1], page[1].friendlyName);
    // The second argument is a start position, not a page number: starting at 2 gives the third
    // account. The array pointer is not set again, so the first call must have left it in place.
    // The count of 1 also shows that the refused duplicate was not stored.
    ASSERT_EQ(QUILVO_OK, getSubAccounts(&list, 2, 2));
    EXPECT_EQ(1, list.count) << "the second page holds the third";
    EXPECT_STREQ(created[2].subAccountSid, page[0].subAccountSid);

    SubAccountResult found;
    // The query must give back the same token and VoIP password that creation returned, not fresh
    // ones.
    ASSERT_EQ(QUILVO_OK, querySubAccount(&found, names[1].c_str())) << found.statusMsg;
    EXPECT_STREQ(created[1].subAccountSid, found.subAccountSid);
    EXPECT_STREQ(created[1].subToken, found.subToken);
    EXPECT_STREQ(created[1].voipPwd, found.voipPwd);
    EXPECT_EQ(111122, querySubAccount(&found, "nobody"));

    // Read after creation, listing and query, so one copy of the log covers the three operations
    // that handle these secrets.
    const std::string log = logText();
    for (const auto &c : created) {
        EXPECT_EQ(std::string::npos, log.find(c.subToken)) << "sub-account token in the log";
        EXPECT_EQ(std::string::npos, log.find(c.voipPwd)) << "VoIP password in the log";
    }
}

TEST_F(OperationsTest, SubAccountsSurviveARestartOfTheSimulator) {
    SubAccountResult created;
    ASSERT_EQ(QUILVO_OK, createSubAccount(&created, "kept")) << created.statusMsg;
    // The client is closed before startServer destroys the server it talks to; startServer then
    // sets the library up again for the new one.
    unInit();
    startServer();
    SubAccountResult found;
    // The new server object starts with no accounts in its options beyond the main one, so "kept"
    // can only come from the state file.
    ASSERT_EQ(QUILVO_OK, querySubAccount(&found, "kept")) << found.statusMsg;
    EXPECT_STREQ(created.subAccountSid, found.subAccountSid);
}

TEST_F(OperationsTest, BillRecordsGiveADownloadAddress) {
    BillRecordsResult rec;
    ASSERT_EQ(QUILVO_OK, billRecords(&rec, "20161110", "voice")) << rec.statusMsg;
    // A find result of 0 means that the address begins with this text, not merely that it contains
    // it.
    EXPECT_EQ(0u, std::string(rec.downurl).find("https://"));
    EXPECT_NE(std::string::npos, std::string(rec.downurl).find("20161110"));
    EXPECT_EQ(32u, std::strlen(rec.token));
    EXPECT_EQ(std::string::npos, logText().find(rec.token))
        << "the bill token stays out of the log";
    // The same day written with dashes is refused with 111123.
    EXPECT_EQ(111123, billRecords(&rec, "2016-11-10", nullptr));
}

}  // namespace
