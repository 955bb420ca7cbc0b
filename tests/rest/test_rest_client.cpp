/*
 * Builds TRestClient objects from addresses and credentials and checks what the constructor makes
 * of them: scheme, host, TLS flag, shortened account values and the line it logs. No request is
 * sent.
 */
#include <gtest/gtest.h>

#include <string>

#include "rest/TRestClient.h"
#include "support/TempDir.h"

namespace {

TEST(RestClient, SplitsTheAddressIntoSchemeAndHost) {
    // The constructor writes to the log, so a test that reads no log still needs a directory to
    // catch the file.
    testing_support::ScopedTempDir dir;
    const std::string eighty(80, 'h');
    struct Case {
        std::string address, host, scheme;
        bool tls;
    } cases[] = {
        {"https://api.example.com", "api.example.com", "https://", true},
        {"http://api.example.com", "api.example.com", "http://", false},
        {"api.example.com", "api.example.com", "https://", true},
        {" https://h", "h", "https://", true},
        {"xyhttp://h", "h", "http://", false},
        {"https://h:8883/path", "h:8883/path", "https://", true},
        {"http://a/https://b", "a/https://b", "http://", false},
        {"https://a/http://b", "b", "http://", false},  // "http://" is searched first
        {eighty, eighty.substr(0, 63), "https://", true},
        {"https://" + eighty, eighty.substr(0, 63), "https://", true},
    };
    for (const auto &c : cases) {
        TRestClient client(c.address.c_str(), 8883, "", "", "", "", "", "");
        EXPECT_EQ(c.host, client.serverHost()) << c.address;
        EXPECT_EQ(c.scheme, client.scheme()) << c.address;
        EXPECT_EQ(c.tls, client.useSsl()) << c.address;
        EXPECT_STREQ("/2013-12-26", client.restVersion());
        EXPECT_EQ(8883, client.serverPort());
    }
}

TEST(RestClient, ConstructionLogsBeforeAndAfterTheSplit) {
    testing_support::ScopedTempDir dir;
    TRestClient client("http://h.example", 8080, "AC1", "tok", "SUB", "subtok", "voip", "pw");
    const std::string log = testing_support::logText();
    // The Chinese words come out of the log as UTF-8.
    EXPECT_NE(std::string::npos,
              log.find("[RestClient] TRestClient::init server\xE5\xA4\x84\xE7\x90\x86\xE5\x89\x8D"
                       ":http://h.example,server\xE5\xA4\x84\xE7\x90\x86\xE5\x90\x8E:h.example, "
                       "port:8080, mainaccount:AC1,subaccount:SUB, voipid:voip\r\n"))
        << log;
    // "tok" is also the end of "subtok", so this one search covers both tokens.
    EXPECT_EQ(std::string::npos, log.find("tok")) << "no token or password in the log";
    EXPECT_EQ(std::string::npos, log.find("pw"));
}

TEST(RestClient, AccountValuesAreCutTo32Characters) {
    testing_support::ScopedTempDir dir;
    const std::string forty(40, 'a');
    TRestClient client("h", 1, forty.c_str(), "t", forty.c_str(), "t", forty.c_str(), "p");
    EXPECT_EQ(forty.substr(0, 32), client.mainAccountSid());
    EXPECT_EQ(forty.substr(0, 32), client.subAccountSid());
    EXPECT_EQ(forty.substr(0, 32), client.voipAccount());
}

}  // namespace
