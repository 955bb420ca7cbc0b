// Reading the host's proxy URL.
#include <gtest/gtest.h>

#include <string>

#include "https/ProxyUrl.h"

namespace {

using transport::ProxyUrl;

// Each row pins every field parseProxyUrl fills. A bracketed IPv6 host keeps its brackets in host
// and loses them in resolveName. The last @ ends the credentials, so u:p@ss@p gives password p@ss,
// and escapes are decoded only after the split: p%3Aw%25d becomes p:w%d. The authorization is
// Basic over the decoded user:password, with the colon kept when no password is given.
TEST(ProxyUrl, AcceptedForms) {
    struct Case {
        std::string url;
        std::string host, resolveName;
        int port;
        std::string user, password, authorization;
    } cases[] = {
        {"http://proxy.corp:3128", "proxy.corp", "proxy.corp", 3128, "", "", ""},
        {"HTTP://127.0.0.1:8080/", "127.0.0.1", "127.0.0.1", 8080, "", "", ""},
        {"http://[::1]:3128", "[::1]", "::1", 3128, "", "", ""},
        // RFC 7617's example: "Aladdin:open sesame"
        {"http://Aladdin:open%20sesame@p:1", "p", "p", 1, "Aladdin", "open sesame",
         "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"http://u%40corp:p%3Aw%25d@p:65535", "p", "p", 65535, "u@corp", "p:w%d",
         "Basic dUBjb3JwOnA6dyVk"},
        {"http://user@p:2", "p", "p", 2, "user", "", "Basic dXNlcjo="},
        {"http://u:p@ss@p:3", "p", "p", 3, "u", "p@ss", "Basic dTpwQHNz"},
    };
    for (const Case &c : cases) {
        ProxyUrl proxy;
        std::string reason;
        // Fatal on purpose: after a failed parse the field comparisons below would mean nothing.
        ASSERT_TRUE(transport::parseProxyUrl(c.url, proxy, reason)) << c.url << ": " << reason;
        EXPECT_EQ(c.host, proxy.host) << c.url;
        EXPECT_EQ(c.resolveName, proxy.resolveName) << c.url;
        EXPECT_EQ(c.port, proxy.port) << c.url;
        EXPECT_EQ(c.user, proxy.user) << c.url;
        EXPECT_EQ(c.password, proxy.password) << c.url;
        EXPECT_EQ(c.authorization, proxy.authorization) << c.url;
    }
}

// Ports 0 and 65536 lie just outside the accepted 1 and 65535.
TEST(ProxyUrl, RejectedFormsNeverEchoTheUrl) {
    const char *const urls[] = {
        "https://p:443",
        "socks5://p:1080",
        "p:3128",
        "http://",
        "http://p",
        "http://p:",
        "http://p:0",
        "http://p:65536",
        "http://p:12a",
        "http://:3128",
        "http://p:3128/path",
        "http://p:3128?q",
        "http://p:3128//",
        "http://a b:1",
        "http://p:1\r\nX: y",
        "http://u:pw\n@p:1",
        "http://u:%zz@p:1",
        "http://u:%4@p:1",
        "http://:secret@p:1",
        "http://u%3Ax:pw@p:1",
        "http://[::1:3128",
        "http://[]:1",
        "http://p!:1",
        "http://secret-pw@:1",
    };
    for (const char *url : urls) {
        // Both are fresh for each URL, so a reason left by an earlier row cannot satisfy the
        // non-empty check.
        ProxyUrl proxy;
        std::string reason;
        EXPECT_FALSE(transport::parseProxyUrl(url, proxy, reason)) << url;
        EXPECT_NE("", reason) << url;
        // These two searches bite only on rows whose credentials contain secret or pw; a new row
        // with credentials needs one of those markers to be covered.
        EXPECT_EQ(std::string::npos, reason.find("secret")) << url;
        EXPECT_EQ(std::string::npos, reason.find("pw")) << url;
    }
}

}  // namespace
