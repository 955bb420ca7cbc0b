/*
 * Checks the Base64 encoder and the two values that sign a request: an upper-case MD5 over
 * account, token and timestamp, and the Base64 of "account:timestamp". signWithTimestamp takes the
 * time as an argument and can be held against fixed answers. Md5AndBase64 reads the clock, so its
 * test decodes the timestamp from the authorization and recomputes the signature from it.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <regex>
#include <string>

#include "QuilvoRestSDK.h"
#include "log/Log.h"
#include "rest/Signing.h"
#include "support/ReferenceSigning.h"
#include "support/TempDir.h"

namespace {

// The 64-byte buffer takes inputs of up to 45 bytes: 60 characters and the terminator. A longer
// test vector needs a larger one.
std::string encode(const std::string &bytes) {
    char out[64];
    int n = base64Encode(out, reinterpret_cast<const unsigned char *>(bytes.data()),
                         static_cast<int>(bytes.size()));
    EXPECT_EQ(static_cast<int>(std::strlen(out)) + 1, n);
    return out;
}

// RFC 4648 test vectors, plus bytes above 127.
TEST(Base64, KnownAnswers) {
    struct Case {
        std::string in, out;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                 {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"}, {"\xFF\xFF\xFF", "////"},
                 {std::string("\0\0", 2), "AAA="}};
    for (const auto &c : cases) EXPECT_EQ(c.out, encode(c.in)) << "input: " << c.in;
}

TEST(Base64, ResultCountsTheTerminator) {
    char out[8];
    // With length 0 a null input is accepted and just the terminator is written; "a" becomes
    // "YQ==", four characters plus one.
    EXPECT_EQ(1, base64Encode(out, nullptr, 0));
    EXPECT_EQ(5, base64Encode(out, reinterpret_cast<const unsigned char *>("a"), 1));
}

TEST(Signing, KnownVectorForFixedTimestamp) {
    char sig[kSigSize];
    char auth[kAuthSize];
    ASSERT_EQ(0, signWithTimestamp("AC1", "tok", "20161110053627", sig, auth));
    // MD5("AC1tok20161110053627") and Base64("AC1:20161110053627"), computed independently.
    EXPECT_STREQ("B1C0BBC940CD7E44D1F6CD6DD94AD240", sig);
    EXPECT_STREQ("QUMxOjIwMTYxMTEwMDUzNjI3", auth);
}

std::string decodeBase64(const std::string &text) {
    unsigned char out[128];
    int n = EVP_DecodeBlock(out, reinterpret_cast<const unsigned char *>(text.data()),
                            static_cast<int>(text.size()));
    // EVP_DecodeBlock counts padding as decoded zero bytes, so its result is a multiple of three.
    // "Zg==" gives 3, and taking off the two "=" leaves the single byte "f".
    size_t pad = text.size() - text.find_last_not_of('=') - 1;
    return std::string(reinterpret_cast<char *>(out), static_cast<size_t>(n) - pad);
}

TEST(Signing, SignatureAndAuthorizationShareOneLocalTimestamp) {
    char sig[kSigSize];
    char auth[kAuthSize];
    ASSERT_EQ(0, Md5AndBase64("AC1", "secret-token", sig, auth));
    std::smatch m;
    const std::string decoded = decodeBase64(auth);
    ASSERT_TRUE(std::regex_match(decoded, m, std::regex(R"(AC1:(\d{14}))"))) << decoded;
    // Uses the timestamp found in the authorization. Had the two values read the clock separately,
    // a change of second between them would make this comparison fail.
    EXPECT_EQ(testing_support::md5UpperHex("AC1secret-token" + m[1].str()), sig);

    char now[kTimestampSize];
    getTimestamp(now);
    EXPECT_EQ(14u, std::strlen(now));
    // Fourteen digits with the year first sort as text in time order, and this reading was taken
    // after the signing.
    EXPECT_LE(m[1].str(), std::string(now)) << "timestamp from the future";
}

TEST(Signing, MissingValuesGive171300AndNeverLogTheToken) {
    testing_support::ScopedTempDir dir;
    char sig[kSigSize];
    char auth[kAuthSize];
    EXPECT_EQ(QUILVO_ERR_NULL, Md5AndBase64(nullptr, "t", sig, auth));
    EXPECT_EQ(QUILVO_ERR_NULL, Md5AndBase64("a", "t", nullptr, auth));
    EXPECT_EQ(QUILVO_ERR_NULL, Md5AndBase64("a", "t", sig, nullptr));
    EXPECT_FALSE(std::filesystem::exists("QuilvoRestSDK_1.log")) << "null pointers log nothing";

    // An empty value, unlike a null pointer, is logged. The first call has no token to show; the
    // second does, and its text is searched for below.
    EXPECT_EQ(QUILVO_ERR_NULL, Md5AndBase64("AC1", "", sig, auth));
    EXPECT_EQ(QUILVO_ERR_NULL, Md5AndBase64("", "hidden-token", sig, auth));
    g_logLevel = 3;
    EXPECT_EQ(QUILVO_ERR_NULL, Md5AndBase64("quiet", "", sig, auth));
    // This test has no fixture to restore the global level, so it does so itself before going on.
    g_logLevel = 5;

    const std::string log = testing_support::logText();
    EXPECT_NE(std::string::npos,
              log.find("[RestClient] TRestClient::Md5AndBase64, \xE8\xB4\xA6\xE5\x8F\xB7"
                       "\xE4\xB8\xBA\xE7\xA9\xBA account=AC1,accountpwd=\r\n"))
        << log;
    EXPECT_EQ(std::string::npos, log.find("hidden-token"));
    EXPECT_EQ(std::string::npos, log.find("quiet")) << "threshold 3 needs a level above 3";
}

}  // namespace
