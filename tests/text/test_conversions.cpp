#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/CodePage.h"
#include "text/AnsiUtf8.h"
#include "support/Platform.h"
#include "text/HostText.h"

namespace {

using testing_support::onThisSystem;

// Tests that switch the process-wide code page put the default back.
struct HostCodePageGuard {
    ~HostCodePageGuard() { platform::setHostCodePage(platform::kDefaultHostCodePage); }
};

const std::string kNihaoGbk = "\xC4\xE3\xBA\xC3";           // two Chinese characters in GBK
const std::string kNihaoUtf8 = "\xE4\xBD\xA0\xE5\xA5\xBD";  // the same in UTF-8

TEST(AnsiUtf8, ChineseRoundTripsBetweenGbkAndUtf8) {
    char utf8[32];
    ASSERT_EQ(6, ansiToUtf8(kNihaoGbk.c_str(), utf8, sizeof utf8));
    EXPECT_EQ(kNihaoUtf8, utf8);
    char gbk[32];
    ASSERT_EQ(4, utf8ToAnsi(utf8, gbk, sizeof gbk));
    EXPECT_EQ(kNihaoGbk, gbk);
}

TEST(AnsiUtf8, EmptyInputWritesOnlyTheTerminator) {
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(0, ansiToUtf8("", out, sizeof out));
    EXPECT_EQ('\0', out[0]);
    out[0] = 'x';
    EXPECT_EQ(0, utf8ToAnsi("", out, sizeof out));
    EXPECT_EQ('\0', out[0]);
}

TEST(AnsiUtf8, SmallBufferResultsDifferByDirection) {
    char out[8];
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(-4, ansiToUtf8("abc", out, 3));
    EXPECT_EQ('z', out[0]) << "buffer must stay untouched";
    EXPECT_EQ(3, ansiToUtf8("abc", out, 4));
    EXPECT_STREQ("abc", out);

    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(-1, utf8ToAnsi("abc", out, 3));
    EXPECT_EQ('z', out[0]);
    EXPECT_EQ(-7, ansiToUtf8(kNihaoGbk.c_str(), out, 6)) << "needs 6 bytes and the terminator";
}

TEST(AnsiUtf8, InputLimitIs5119CodeUnits) {
    static char out[20000];
    const std::string fits(5119, 'a');
    EXPECT_EQ(5119, ansiToUtf8(fits.c_str(), out, sizeof out));
    EXPECT_EQ(5119, utf8ToAnsi(fits.c_str(), out, sizeof out));
    const std::string tooLong(5120, 'a');
    out[0] = 'z';
    EXPECT_EQ(-1, ansiToUtf8(tooLong.c_str(), out, sizeof out));
    EXPECT_EQ(-1, utf8ToAnsi(tooLong.c_str(), out, sizeof out));
    EXPECT_EQ('z', out[0]);
    // The limit counts UTF-16 units, not bytes: 5119 Chinese characters fit.
    std::string chinese;
    for (int i = 0; i < 5119; ++i) chinese += kNihaoGbk.substr(0, 2);
    EXPECT_EQ(5119 * 3, ansiToUtf8(chinese.c_str(), out, sizeof out));
}

// Each system's conversion has its own way with bytes that are not text in
// the code page and characters it lacks; neither fails the call. The iconv
// stand-in puts U+FFFD for each bad byte; Windows' code page 936 maps 0xFF
// to a private-use character, makes a lone or broken lead byte (with the
// byte after it) one '?', and gives each half of a surrogate pair its '?'.
TEST(AnsiUtf8, MalformedAndUnrepresentableNeverFail) {
    struct Case {
        const char *name;
        bool toUtf8;
        std::string input;
        std::string posix;
        std::string windows;
    };
    const std::vector<Case> cases = {
        {"a byte that starts no GBK character", true, "a\xFF" "b", "a\xEF\xBF\xBD" "b",
         "a\xEF\xA3\xB5" "b"},
        {"a lone lead byte at the end", true, "a\x81", "a\xEF\xBF\xBD", "a?"},
        {"a lead byte with an invalid trail byte", true, "\x81 b", "\xEF\xBF\xBD b", "?b"},
        {"invalid UTF-8: U+FFFD has no GBK form", false, "a\xFF" "b", "a?b", "a?b"},
        {"an emoji GBK lacks", false, "x\xF0\x9F\x98\x80y", "x?y", "x??y"},
        {"a euro sign GBK lacks", false, "\xE2\x82\xAC", "\x80", "\x80"},
    };
    for (const Case &c : cases) {
        char out[32];
        const std::string &expected = onThisSystem(c.posix, c.windows);
        const int n = c.toUtf8 ? ansiToUtf8(c.input.c_str(), out, sizeof out)
                               : utf8ToAnsi(c.input.c_str(), out, sizeof out);
        ASSERT_EQ(static_cast<int>(expected.size()), n) << c.name;
        EXPECT_EQ(expected, std::string(out)) << c.name;
    }
}

// The log's direct path must give exactly what the path through UTF-16
// gives, result and bytes, in every code page and at every limit.
TEST(AnsiUtf8, DirectPathGivesWhatThePivotGives) {
    std::string chinese5119, chinese5120, ascii5120(5120, 'a');
    for (int i = 0; i < 5119; ++i) chinese5119 += kNihaoUtf8.substr(0, 3);
    chinese5120 = chinese5119 + kNihaoUtf8.substr(0, 3);
    const std::vector<std::string> texts = {
        "",
        "abc",
        kNihaoGbk,
        kNihaoUtf8,
        "a\xFF"
        "b",
        "a\x81",
        "x\xF0\x9F\x98\x80y",                      // outside the BMP
        "\xED\xA0\x80|\xC0\xAF|\xF4\x90\x80\x80",  // surrogate, overlong, past U+10FFFF
        "\xE4\xBD",                                // cut short
        "\xE2\x82\xAC \xC3\xA9 \xCE\xA9",          // euro sign, e acute, omega
        "\x80\x80\xBF",
        chinese5119,
        chinese5120,
        std::string(5119, 'a'),
        ascii5120,
    };
    HostCodePageGuard guard;
    for (const char *page : {"CP936", "UTF-8", "ISO-8859-1", "GB18030"}) {
        ASSERT_TRUE(platform::setHostCodePage(page));
        for (const std::string &text : texts) {
            for (const int size : {0, 1, 3, 4, 7, 64, 40000}) {
                std::vector<char> pivot(static_cast<std::size_t>(size) + 1, 'z');
                std::vector<char> direct(pivot);
                const std::string what = std::string(page) + ", " + std::to_string(text.size()) +
                                         " bytes into " + std::to_string(size);
                const int toUtf8 = ansiToUtf8(text.c_str(), pivot.data(), size);
                EXPECT_EQ(toUtf8, ansiToUtf8Direct(text.c_str(), direct.data(), size)) << what;
                if (toUtf8 >= 0) {
                    EXPECT_STREQ(pivot.data(), direct.data()) << "to UTF-8, " << what;
                }
                const int toHost = utf8ToAnsi(text.c_str(), pivot.data(), size);
                EXPECT_EQ(toHost, utf8ToAnsiDirect(text.c_str(), direct.data(), size)) << what;
                if (toHost >= 0) {
                    EXPECT_STREQ(pivot.data(), direct.data()) << "to the host, " << what;
                }
            }
        }
    }
}

TEST(CodePage, HostCodePageIsASettingDefaultingToGbk) {
    EXPECT_EQ(testing_support::defaultCodePageName(), platform::hostCodePage());
    EXPECT_FALSE(platform::setHostCodePage("NO-SUCH-CODEPAGE"));
    EXPECT_FALSE(platform::setHostCodePage(""));
    EXPECT_FALSE(platform::setHostCodePage(nullptr));
    EXPECT_EQ(testing_support::defaultCodePageName(), platform::hostCodePage());

    HostCodePageGuard guard;
    ASSERT_TRUE(platform::setHostCodePage("UTF-8"));
    char out[32];
    ASSERT_EQ(6, ansiToUtf8(kNihaoUtf8.c_str(), out, sizeof out));
    EXPECT_EQ(kNihaoUtf8, out);
}

TEST(CodePage, CommonNamesSelectTheirCodePages) {
    struct Case {
        const char *name;
        std::string nihao;  // kNihaoUtf8 in that code page
    };
    const std::vector<Case> cases = {
        {"GBK", kNihaoGbk},        {"CP936", kNihaoGbk},     {"gbk", kNihaoGbk},
        {"GB18030", kNihaoGbk},    {"BIG5", "\xA7\x41\xA6\x6E"}, {"UTF-8", kNihaoUtf8},
    };
    HostCodePageGuard guard;
    for (const Case &c : cases) {
        ASSERT_TRUE(platform::setHostCodePage(c.name)) << c.name;
        char out[32];
        ASSERT_EQ(static_cast<int>(c.nihao.size()), utf8ToAnsi(kNihaoUtf8.c_str(), out, sizeof out))
            << c.name;
        EXPECT_EQ(c.nihao, std::string(out)) << c.name;
    }
    for (const char *unknown : {"NO-SUCH-CODEPAGE", "CP99999", "CP"}) {
        EXPECT_FALSE(platform::setHostCodePage(unknown)) << unknown;
    }
}

// An operation keeps the page it started with while the setting moves; other
// threads, and the same thread once unpinned, follow the setting.
TEST(CodePage, APinnedPageHoldsOnItsThreadOnly) {
    const std::string kNihaoBig5 = "\xA7\x41\xA6\x6E";
    HostCodePageGuard guard;
    ASSERT_TRUE(platform::setHostCodePage("GBK"));
    char out[32];
    {
        const std::string pinned = "UTF-8";
        platform::THostCodePagePin pin(pinned);
        ASSERT_TRUE(platform::setHostCodePage("BIG5"));
        ASSERT_EQ(6, utf8ToAnsi(kNihaoUtf8.c_str(), out, sizeof out));
        EXPECT_EQ(kNihaoUtf8, std::string(out));
        ASSERT_EQ(6, ansiToUtf8(kNihaoUtf8.c_str(), out, sizeof out));
        EXPECT_EQ(kNihaoUtf8, std::string(out));
        std::string elsewhere;
        std::thread other([&] {
            char text[32];
            if (utf8ToAnsi(kNihaoUtf8.c_str(), text, sizeof text) > 0) elsewhere = text;
        });
        other.join();
        EXPECT_EQ(kNihaoBig5, elsewhere);
    }
    ASSERT_EQ(4, utf8ToAnsi(kNihaoUtf8.c_str(), out, sizeof out));
    EXPECT_EQ(kNihaoBig5, std::string(out));
}

TEST(HostText, OwnTextsFollowTheHostCodePage) {
    const char *comma =
        "TRestClient::x\xEF\xBC\x8C"
        "rest";  // full-width comma in UTF-8
    EXPECT_EQ(std::string("TRestClient::x\xA3\xAC"
                          "rest"),
              hostText(comma));
    HostCodePageGuard guard;
    ASSERT_TRUE(platform::setHostCodePage("UTF-8"));
    EXPECT_EQ(std::string(comma), hostText(comma));
    EXPECT_EQ("", hostText(""));
}

}  // namespace
