#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <string>

#include "QuilvoRestSDK.h"
#include "api/ClientState.h"
#include "api/Guarded.h"
#include "https/TransportSettings.h"
#include "pki/TestPki.h"
#include "platform/CodePage.h"
#include "support/Platform.h"
#include "support/TempDir.h"

namespace {

using testing_support::logText;

class ConfigurationTest : public ::testing::Test {
protected:
    void TearDown() override {
        unInit();
        setLogLevel(5);
        setCodePage(platform::kDefaultHostCodePage);
    }
    bool logHas(const std::string &line) {
        return logText().find("[QuilvoRestClient] " + line + "\r\n") != std::string::npos;
    }
    testing_support::ScopedTempDir m_dir;
};

TEST_F(ConfigurationTest, InitChecksAddressThenPort) {
    EXPECT_EQ(QUILVO_ERR_REST_ADDR, init(nullptr, 8883));
    EXPECT_EQ(QUILVO_ERR_REST_ADDR, init("", 8883));
    EXPECT_EQ(QUILVO_ERR_REST_ADDR, init("", 0)) << "the address is checked first";
    EXPECT_EQ(QUILVO_ERR_REST_PORT, init("h", 0));
    EXPECT_EQ(QUILVO_ERR_REST_PORT, init("h", -1));
    EXPECT_FALSE(currentConfig()->m_restClient) << "a failed init creates no client";
    EXPECT_EQ(QUILVO_OK, init("h", 70000)) << "no upper bound on the port";
    EXPECT_EQ(70000, currentConfig()->m_restClient->serverPort());

    EXPECT_TRUE(logHas("init, ret=172004,rest_addr=NULL"));
    EXPECT_TRUE(logHas("init,ret=172004,rest_addr="));
    EXPECT_TRUE(logHas("init, ret=172005,rest_port=0"));
    EXPECT_TRUE(logHas("init, ret=172005,rest_port=-1"));
}

TEST_F(ConfigurationTest, CheckLinesNeedALevelAboveThree) {
    setLogLevel(3);
    EXPECT_EQ(QUILVO_ERR_REST_ADDR, init(nullptr, 1));
    EXPECT_EQ(QUILVO_ERR_APP_ID, setAppId(""));
    setLogLevel(-1);
    EXPECT_EQ(QUILVO_OK, init("h", 1));
    EXPECT_FALSE(std::filesystem::exists("QuilvoRestSDK_1.log")) << logText();
}

TEST_F(ConfigurationTest, AccountChecksComeBeforeTheClientCheck) {
    struct Case {
        const char *sid, *token;
        int code;
        const char *line;
    } cases[] = {
        {nullptr, "t", QUILVO_ERR_ACCOUNT_SID, "setAccount, ret=172006,AccountSid=NULL"},
        {"", "t", QUILVO_ERR_ACCOUNT_SID, "setAccount, ret=172006,AccountSid="},
        {"a", nullptr, QUILVO_ERR_ACCOUNT_TOKEN, "setAccount, ret=172007,AccountToken=NULL"},
        {"a", "", QUILVO_ERR_ACCOUNT_TOKEN, "setAccount, ret=172007,AccountToken="},
        {"a", "t", QUILVO_ERR_NO_CLIENT, nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.code, setAccount(c.sid, c.token));
        if (c.line) {
            EXPECT_TRUE(logHas(c.line)) << c.line;
        }
    }
    ASSERT_EQ(QUILVO_OK, init("h", 1));
    for (const auto &c : cases) {
        if (c.code != QUILVO_ERR_NO_CLIENT) {
            EXPECT_EQ(c.code, setAccount(c.sid, c.token));
        }
    }
    EXPECT_STREQ("", currentConfig()->m_restClient->mainAccountSid()) << "failed checks change nothing";
}

TEST_F(ConfigurationTest, SubAccountChecks) {
    struct Case {
        const char *sid, *token, *voip, *pwd;
        int code;
        const char *line;
    } cases[] = {
        {nullptr, "t", "v", "p", QUILVO_ERR_SUB_ACCOUNT_SID,
         "setSubAccount, ret=172008,SubAccountSid=NULL"},
        {"", "t", "v", "p", QUILVO_ERR_SUB_ACCOUNT_SID, "setSubAccount, ret=172008,SubAccountSid="},
        {"s", nullptr, "v", "p", QUILVO_ERR_SUB_ACCOUNT_TOKEN,
         "setSubAccount, ret=172009,SubAccountToken=NULL"},
        {"s", "", "v", "p", QUILVO_ERR_SUB_ACCOUNT_TOKEN,
         "setSubAccount, ret=172009,SubAccountToken="},
        {"s", "t", nullptr, "p", QUILVO_ERR_VOIP_ACCOUNT,
         "setSubAccount, ret=172010,VoIPAccount=NULL"},
        {"s", "t", "v", nullptr, QUILVO_ERR_VOIP_PASSWORD,
         "setSubAccount, ret=172011,VoIPPassword=NULL"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.code, setSubAccount(c.sid, c.token, c.voip, c.pwd)) << c.line;
        EXPECT_TRUE(logHas(c.line)) << c.line;
    }
    EXPECT_EQ(QUILVO_ERR_NO_CLIENT, setSubAccount("s", "t", "", ""));
    ASSERT_EQ(QUILVO_OK, init("h", 1));
    EXPECT_EQ(QUILVO_OK, setSubAccount("SUB", "subtoken", "", ""))
        << "empty VoIP values are accepted";
    EXPECT_TRUE(logHas("setSubAccount, subaccount:SUB, voipid:"));
    EXPECT_EQ(std::string::npos, logText().find("subtoken"));
}

TEST_F(ConfigurationTest, LongValuesAreCutToTheirFields) {
    ASSERT_EQ(QUILVO_OK, init("h", 1));
    const std::string forty(40, 'S');
    ASSERT_EQ(QUILVO_OK, setAccount(forty.c_str(), "token"));
    EXPECT_TRUE(logHas("setAccount,mainaccount:" + forty.substr(0, 32)));
    const std::string seventy(70, 'A');
    ASSERT_EQ(QUILVO_OK, setAppId(seventy.c_str()));
    EXPECT_EQ(seventy.substr(0, 63), currentConfig()->m_appId);
    EXPECT_TRUE(logHas("setAppId,m_appId:" + seventy.substr(0, 63)));
}

TEST_F(ConfigurationTest, AppIdNeedsNoClientButInitClearsIt) {
    EXPECT_EQ(QUILVO_ERR_APP_ID, setAppId(nullptr));
    EXPECT_EQ(QUILVO_ERR_APP_ID, setAppId(""));
    EXPECT_TRUE(logHas("setAppId, ret=172012,appId=NULL"));
    EXPECT_TRUE(logHas("setAppId, ret=172012,appId="));
    ASSERT_EQ(QUILVO_OK, setAppId("APP"));
    EXPECT_STREQ("APP", currentConfig()->m_appId);
    EXPECT_EQ(QUILVO_ERR_REST_PORT, init("h", 0));
    EXPECT_STREQ("APP", currentConfig()->m_appId) << "a failed init keeps the id";
    ASSERT_EQ(QUILVO_OK, init("h", 1));
    EXPECT_STREQ("", currentConfig()->m_appId);
    ASSERT_EQ(QUILVO_OK, setAppId("APP2"));
    EXPECT_EQ(QUILVO_OK, unInit());
    EXPECT_STREQ("APP2", currentConfig()->m_appId) << "unInit keeps the id";
}

TEST_F(ConfigurationTest, SecondInitReplacesTheClientAndItsAccount) {
    ASSERT_EQ(QUILVO_OK, init("https://one", 1));
    ASSERT_EQ(QUILVO_OK, setAccount("AC1", "t"));
    ASSERT_EQ(QUILVO_OK, init("http://two", 2));
    EXPECT_STREQ("two", currentConfig()->m_restClient->serverHost());
    EXPECT_FALSE(currentConfig()->m_restClient->useSsl());
    EXPECT_STREQ("", currentConfig()->m_restClient->mainAccountSid()) << "accounts are not carried over";
}

TEST_F(ConfigurationTest, UnInitAlwaysSucceeds) {
    EXPECT_EQ(QUILVO_OK, unInit());
    ASSERT_EQ(QUILVO_OK, init("h", 1));
    EXPECT_EQ(QUILVO_OK, unInit());
    EXPECT_FALSE(currentConfig()->m_restClient);
    EXPECT_EQ(QUILVO_OK, unInit());
    EXPECT_EQ(QUILVO_ERR_NO_CLIENT, setAccount("a", "t"));
}

TEST_F(ConfigurationTest, AnyLogLevelIsStored) {
    EXPECT_EQ(QUILVO_OK, setLogLevel(-1));
    ASSERT_EQ(QUILVO_OK, init("h", 1));
    ASSERT_EQ(QUILVO_OK, setAccount("AC1", "t"));
    EXPECT_FALSE(std::filesystem::exists("QuilvoRestSDK_1.log"));
    EXPECT_EQ(QUILVO_OK, setLogLevel(2));
    ASSERT_EQ(QUILVO_OK, setAccount("AC2", "t"));
    EXPECT_FALSE(std::filesystem::exists("QuilvoRestSDK_1.log")) << "threshold 2 needs level 3";
    EXPECT_EQ(QUILVO_OK, setLogLevel(3));
    ASSERT_EQ(QUILVO_OK, setAccount("AC3", "t"));
    EXPECT_TRUE(logHas("setAccount,mainaccount:AC3"));
}

TEST_F(ConfigurationTest, CaFileMustHoldACertificate) {
    EXPECT_EQ(QUILVO_ERR_CA_FILE, setCaFile("no-such-file.pem"));
    std::ofstream("empty.pem") << "not a certificate\n";
    EXPECT_EQ(QUILVO_ERR_CA_FILE, setCaFile("empty.pem"));
    EXPECT_EQ("", transport::trustedCaFile());
    std::ofstream("ca.pem") << quilvo_pki::makeCertificateAuthority("test CA").certPem;
    EXPECT_EQ(QUILVO_OK, setCaFile("ca.pem"));
    EXPECT_EQ("ca.pem", transport::trustedCaFile());
    EXPECT_EQ(QUILVO_ERR_CA_FILE, setCaFile("empty.pem"));
    EXPECT_EQ("ca.pem", transport::trustedCaFile()) << "a rejected file keeps the old one";
    EXPECT_EQ(QUILVO_OK, setCaFile(nullptr));
    EXPECT_EQ("", transport::trustedCaFile());
    EXPECT_EQ(QUILVO_OK, setCaFile("ca.pem"));
    EXPECT_EQ(QUILVO_OK, setCaFile(""));
    EXPECT_EQ("", transport::trustedCaFile());
    EXPECT_TRUE(logHas("setCaFile, ret=172013,path=empty.pem"));
}

TEST_F(ConfigurationTest, CodePageMustBeKnown) {
    EXPECT_EQ(QUILVO_ERR_CODE_PAGE, setCodePage("NO-SUCH-CODEPAGE"));
    EXPECT_EQ(QUILVO_ERR_CODE_PAGE, setCodePage(nullptr));
    EXPECT_EQ(QUILVO_ERR_CODE_PAGE, setCodePage(""));
    EXPECT_EQ(testing_support::defaultCodePageName(), platform::hostCodePage());
    EXPECT_EQ(QUILVO_OK, setCodePage("UTF-8"));
    EXPECT_EQ("UTF-8", platform::hostCodePage());
    EXPECT_TRUE(logHas("setCodePage, ret=172014,name=NO-SUCH-CODEPAGE"));
}

TEST_F(ConfigurationTest, TimeoutMustNotBeNegative) {
    EXPECT_EQ(30000, transport::exchangeTimeoutMs());
    EXPECT_EQ(QUILVO_ERR_TIMEOUT, setTimeout(-1));
    EXPECT_EQ(30000, transport::exchangeTimeoutMs());
    EXPECT_EQ(QUILVO_OK, setTimeout(0));
    EXPECT_EQ(0, transport::exchangeTimeoutMs());
    EXPECT_EQ(QUILVO_OK, setTimeout(2500));
    EXPECT_EQ(2500, transport::exchangeTimeoutMs());
    EXPECT_TRUE(logHas("setTimeout, ret=172015,ms=-1"));
}

TEST_F(ConfigurationTest, KeepAliveMustNotBeNegative) {
    EXPECT_EQ(0, transport::keepAliveSeconds()) << "off unless the host asks";
    EXPECT_EQ(QUILVO_ERR_KEEP_ALIVE, setKeepAlive(-1));
    EXPECT_EQ(0, transport::keepAliveSeconds());
    EXPECT_EQ(QUILVO_OK, setKeepAlive(15));
    EXPECT_EQ(15, transport::keepAliveSeconds());
    EXPECT_EQ(QUILVO_OK, setKeepAlive(0));
    EXPECT_EQ(0, transport::keepAliveSeconds());
    EXPECT_TRUE(logHas("setKeepAlive, ret=172016,seconds=-1"));
    EXPECT_TRUE(logHas("setKeepAlive,seconds:15"));
}

TEST_F(ConfigurationTest, ProxyMustBeAnHttpUrlAndItsPasswordStaysOutOfTheLog) {
    EXPECT_TRUE(transport::proxy().empty()) << "none unless the host asks";
    ASSERT_EQ(QUILVO_OK, setProxy("http://alice:s3cr%21t@proxy.corp:3128/"));
    EXPECT_EQ("proxy.corp:3128", transport::proxy().hostPort());
    EXPECT_EQ("s3cr!t", transport::proxy().password);
    EXPECT_EQ(QUILVO_ERR_PROXY, setProxy("http://alice:s3cr3t@proxy.corp"));
    EXPECT_STREQ("url: the proxy URL has no port", errorDetail());
    EXPECT_EQ(QUILVO_ERR_PROXY, setProxy("http://p:1\r\nX-Evil: 1"));
    EXPECT_EQ("proxy.corp:3128", transport::proxy().hostPort()) << "the setting stays";
    EXPECT_EQ(QUILVO_OK, setProxy(""));
    EXPECT_TRUE(transport::proxy().empty());
    ASSERT_EQ(QUILVO_OK, setProxy("http://p:1"));
    EXPECT_EQ(QUILVO_OK, setProxy(nullptr));
    EXPECT_TRUE(transport::proxy().empty());
    EXPECT_TRUE(logHas("setProxy,proxy:proxy.corp:3128,user:alice"));
    EXPECT_TRUE(logHas("setProxy, ret=172019,the proxy URL has no port"));
    EXPECT_TRUE(logHas("setProxy,proxy:none"));
    EXPECT_EQ(std::string::npos, logText().find("s3cr")) << logText();
}

TEST(Guarded, NothingThrownCrossesTheCInterface) {
    EXPECT_EQ(QUILVO_ERR_INTERNAL, guarded([]() -> int { throw std::bad_alloc(); }));
    EXPECT_EQ(7, guarded([] { return 7; }));
}

}  // namespace
