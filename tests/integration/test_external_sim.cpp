// The library against a quilvo-sim it did not start, as a Windows host meets
// it under Wine: scripts/with-sim runs the simulator (natively on Linux) and
// hands its address, CA file and account over the environment. Host texts are
// in the default code page, which is 936 (GBK) on both systems here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "QuilvoRestSDK.h"
#include "support/TempDir.h"

namespace {

using testing_support::countOf;
using testing_support::logText;

// "成功", "测试" and "中" in GBK, and "测试" in UTF-8.
constexpr char kSuccessGbk[] = "\xB3\xC9\xB9\xA6";
constexpr char kTestGbk[] = "\xB2\xE2\xCA\xD4";
constexpr char kTestUtf8[] = "\xE6\xB5\x8B\xE8\xAF\x95";
constexpr char kZhongGbk[] = "\xD6\xD0";

// An unset variable reads as an empty one, because a std::string must not be built from a null
// pointer.
std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

class ExternalSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked first, so that a run without the script fails with this hint and not with a
        // connection error. A fatal failure in SetUp keeps the test body from running.
        ASSERT_FALSE(environment("QUILVO_ACCOUNT_TOKEN").empty())
            << "run under scripts/with-sim, which names the simulator";
        // An unset port becomes 0 through atoi, which init refuses because a port must be above 0.
        ASSERT_EQ(QUILVO_OK, init(environment("QUILVO_SERVER").c_str(),
                                  std::atoi(environment("QUILVO_PORT").c_str())));
        ASSERT_EQ(QUILVO_OK, setCaFile(environment("QUILVO_CA_FILE").c_str()));
        ASSERT_EQ(QUILVO_OK, setAccount(environment("QUILVO_ACCOUNT_SID").c_str(),
                                        environment("QUILVO_ACCOUNT_TOKEN").c_str()));
        ASSERT_EQ(QUILVO_OK, setAppId(environment("QUILVO_APP_ID").c_str()));
    }
    void TearDown() override {
        unInit();
        // One test turns keep-alive on and also counts connections under the default, so the
        // setting must not outlive a test.
        setKeepAlive(0);
    }

    testing_support::ScopedTempDir m_dir;
};

TEST_F(ExternalSimTest, NineOperationsFillTheirRecordsWithChineseTexts) {
    const std::string name = std::string(kTestGbk) + "-host";
    SubAccountResult created{};
    ASSERT_EQ(QUILVO_OK, createSubAccount(&created, name.c_str())) << created.statusMsg;
    EXPECT_STREQ(kSuccessGbk, created.statusMsg) << "statusMsg comes back in code page 936";
    EXPECT_EQ(32u, std::strlen(created.subAccountSid));

    // The caller provides the array and attaches it to the record before the call. The 4 given to
    // getSubAccounts is its length and has to change with it.
    SubAccountInfo entries[4] = {};
    SubAccountListResult list{};
    list.subAccounts = entries;
    ASSERT_EQ(QUILVO_OK, getSubAccounts(&list, 0, 4)) << list.statusMsg;
    // The simulator outlives a single test, so sub-accounts from other tests may be listed as
    // well. The one just created is expected in front.
    ASSERT_GE(list.count, 1);
    EXPECT_STREQ(created.subAccountSid, entries[0].subAccountSid);
    EXPECT_EQ(std::string(kTestUtf8) + "-host", entries[0].friendlyName)
        << "the GBK name reached the platform as UTF-8; reply values stay as they arrive";

    // The lookup sends the caller's bytes unconverted: the UTF-8 form finds it.
    const std::string utf8Name = std::string(kTestUtf8) + "-host";
    SubAccountResult found{};
    ASSERT_EQ(QUILVO_OK, querySubAccount(&found, utf8Name.c_str())) << found.statusMsg;
    EXPECT_STREQ(created.subAccountSid, found.subAccountSid);

    AccountInfoResult account{};
    ASSERT_EQ(QUILVO_OK, queryAccountInfo(&account)) << account.statusMsg;
    // The name belongs to the simulator's setup, so the test only asks that one arrived.
    EXPECT_NE('\0', account.friendlyName[0]);

    BillRecordsResult bills{};
    ASSERT_EQ(QUILVO_OK, billRecords(&bills, "20161110", nullptr)) << bills.statusMsg;
    EXPECT_NE('\0', bills.downurl[0]);

    // The first entry needs converting from GBK, and the second holds characters that must be
    // escaped in XML.
    const char *data[] = {kTestGbk, "5<&>"};
    TemplateSMSResult sms{};
    ASSERT_EQ(QUILVO_OK, sendTemplateSMS(&sms, "13800000000", "1", data, 2)) << sms.statusMsg;
    EXPECT_EQ(32u, std::strlen(sms.smsMessageSid));

    std::string media;
    // 300 characters of two bytes are 600 bytes in GBK but 900 in UTF-8, so the text grows by half
    // when it is converted.
    for (int i = 0; i < 300; ++i) media += kZhongGbk;
    CallResult landing{};
    ASSERT_EQ(QUILVO_OK, landingCall(&landing, "13800000000", nullptr, media.c_str(), 2, nullptr,
                                     nullptr, "order-42", nullptr, nullptr, nullptr, nullptr,
                                     nullptr))
        << landing.statusMsg;
    EXPECT_EQ(32u, std::strlen(landing.callSid));

    CallResult verify{};
    ASSERT_EQ(QUILVO_OK, voiceVerify(&verify, "13800000000", "246810", 3, nullptr, nullptr, "zh",
                                     nullptr, nullptr, "60"))
        << verify.statusMsg;
    EXPECT_EQ(32u, std::strlen(verify.callSid));

    IvrDialResult ivr{};
    ASSERT_EQ(QUILVO_OK, ivrDial(&ivr, "13800000000", "ivr-user", true, nullptr)) << ivr.statusMsg;
    EXPECT_EQ(32u, std::strlen(ivr.callSid));
}

TEST_F(ExternalSimTest, TheLogIsWrittenInUtf8InTheWorkingDirectory) {
    const std::string name = std::string(kTestGbk) + "-log";
    SubAccountResult created{};
    ASSERT_EQ(QUILVO_OK, createSubAccount(&created, name.c_str())) << created.statusMsg;
    // m_dir is a member and thus exists before SetUp makes the first library call, so the log
    // begins in the temporary directory.
    ASSERT_TRUE(std::filesystem::exists(m_dir.path() / "QuilvoRestSDK_1.log"));
    const std::string log = logText();
    EXPECT_NE(std::string::npos, log.find(std::string(kTestUtf8) + "-log"))
        << "the host's GBK text is logged in UTF-8";
    // The escaped bytes are the UTF-8 form of the status text that the record returns in GBK, so
    // the log and the record differ in encoding only.
    EXPECT_NE(std::string::npos, log.find("statusMsg=\xE6\x88\x90\xE5\x8A\x9F"));
    // Neither the account's token nor the new sub-account's may appear in the log. An empty search
    // text is found at position 0, so an empty token fails the check and does not pass unnoticed.
    EXPECT_EQ(std::string::npos, log.find(environment("QUILVO_ACCOUNT_TOKEN")));
    EXPECT_EQ(std::string::npos, log.find(created.subToken));
}

TEST_F(ExternalSimTest, KeptConnectionsAndResumedSessions) {
    AccountInfoResult account{};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(QUILVO_OK, queryAccountInfo(&account)) << account.statusMsg;
    }
    const std::string resumed = "THttpClient::SynHttpRequestData,ssl session reused\r\n";
    const std::string connect = "THttpClient::SynHttpRequestData,connect to ";
    // The log is never reset within the test, so the counts add up: three calls give 3 connections
    // here, and the kept connection further down brings the total to 4.
    EXPECT_EQ(3u, countOf(logText(), connect)) << "one connection per call by default";
    // Only a lower bound, since the first handshake may have no earlier session to resume.
    EXPECT_GE(countOf(logText(), resumed), 1u) << "later handshakes resume the session";

    // From here the first call still has to connect; the two after it find that connection open.
    ASSERT_EQ(QUILVO_OK, setKeepAlive(30));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(QUILVO_OK, queryAccountInfo(&account)) << account.statusMsg;
    }
    EXPECT_EQ(4u, countOf(logText(), connect)) << "kept alive, three calls share one connection";
}

}  // namespace
