/*
 * Exercises the logger from outside: each test writes through writeLog, QX_LOG or a CQXLog of its
 * own, reads the resulting file back with logText and compares raw bytes or the message parts that
 * messages() extracts. The log files have fixed names relative to the working directory and the
 * level is the global g_logLevel, so tests share both; the fixture holds a temporary directory for
 * the length of a test and puts the level back afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "log/CQXLog.h"
#include "log/Log.h"
#include "support/TempDir.h"

namespace {

using testing_support::logText;
using testing_support::ScopedTempDir;

class LogTest : public ::testing::Test {
protected:
    // The level outlives the fixture. Left at -5 by the threshold test, it would silence QX_LOG in
    // whatever test runs next.
    void TearDown() override { g_logLevel = 5; }
    ScopedTempDir m_dir;
};

// The message part of every well-formed line, in order. Read without a
// regex over the whole line: a 20 KB message would exhaust the regex
// engine's recursion on a 1 MB stack.
std::vector<std::string> messages(const std::string &log) {
    static const std::regex head(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[[^\]]*\] )");
    std::vector<std::string> out;
    // A last piece without CR LF ends the loop, so a half-written line is not returned as a
    // message.
    for (std::size_t at = 0; at < log.size();) {
        const std::size_t end = log.find("\r\n", at);
        if (end == std::string::npos) break;
        const std::string line = log.substr(at, end - at);
        // The first "] " closes the head, so a message that itself holds "] " stays whole: "[t] a]
        // b" gives "a] b".
        const std::size_t tagEnd = line.find("] ");
        if (tagEnd != std::string::npos && std::regex_match(line.substr(0, tagEnd + 2), head)) {
            out.push_back(line.substr(tagEnd + 2));
        }
        at = end + 2;
    }
    return out;
}

// A line is written when the level is strictly above the threshold: 5 against 4 passes, 4 against
// 4 does not.
TEST_F(LogTest, ThresholdsAgainstTheLevel) {
    struct Case {
        int level;
        int threshold;
        bool written;
    } cases[] = {{5, 4, true}, {4, 4, false}, {4, 3, true}, {0, 1, false}, {-1, 1, false},
                 {2, 1, true}};
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        g_logLevel = c.level;
        std::string text = "level " + std::to_string(c.level) + " threshold " +
                           std::to_string(c.threshold);
        QX_LOG(c.threshold, "t", "%s", text.c_str());
        if (c.written) expected.push_back(text);
    }
    g_logLevel = -5;
    writeLog("t", "unthresholded");  // writeLog never looks at the level
    expected.push_back("unthresholded");
    EXPECT_EQ(expected, messages(logText()));
}

TEST_F(LogTest, FirstLineTruncatesFileOneAndLeavesOthers) {
    std::ofstream("QuilvoRestSDK_1.log", std::ios::binary) << "left by an earlier run\n";
    std::ofstream("QuilvoRestSDK_2.log", std::ios::binary) << "older file\n";
    EXPECT_EQ(1, writeLog("QuilvoRestClient", "hello %d", 42));
    const std::string log = logText();
    // The match spans the whole file, so any remainder of the earlier run's line would fail it.
    EXPECT_TRUE(std::regex_match(
        log, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[QuilvoRestClient\] hello 42\r\n)")))
        << log;
    EXPECT_EQ("older file\n", logText(2));
}

TEST_F(LogTest, EmptyMessageEndsWithTagBlank) {
    writeLog("RestClient", "%s", "");
    const std::string log = logText();
    // Stops here on a short log, where size() - 4 would wrap around.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ("] \r\n", log.substr(log.size() - 4));
}

TEST_F(LogTest, MessagesAreWrittenInUtf8) {
    std::string gbk;
    for (int i = 0; i < 5119; ++i) gbk += "\xC4\xE3";  // the longest text that converts
    writeLog("t", "%s", gbk.c_str());
    std::string utf8;
    for (int i = 0; i < 5119; ++i) utf8 += "\xE4\xBD\xA0";
    EXPECT_EQ(std::vector<std::string>{utf8}, messages(logText()));
}

TEST_F(LogTest, OverlongMessageIsCutAndLeftUnconverted) {
    std::string gbk;
    for (int i = 0; i < 15000; ++i) gbk += "\xC4\xE3";  // 30000 bytes
    writeLog("t", "%s", gbk.c_str());
    // The cut falls inside a character: 20479 bytes are 10239 whole pairs and a lone \xC4. The
    // text is expected back as the GBK bytes that went in.
    EXPECT_EQ(std::vector<std::string>{gbk.substr(0, 20479)}, messages(logText()));
}

TEST_F(LogTest, RollsOverOnceTheCountPassesFiftyMebibytes) {
    CQXLog log("");
    const std::string tag = "t";
    const int overhead = 19 + 5 + 2;  // time, " [t] ", CR LF
    // Together with the 26 bytes of overhead this makes each line exactly 20000 bytes in the file.
    const std::string full(20000 - overhead, 'x');
    int written = 0;
    while (written + 20000 <= CQXLog::kMaxFileBytes) {
        ASSERT_EQ(1, log.writeLine(tag.c_str(), full.c_str()));
        written += 20000;
    }
    // Fills the file to the exact limit. The room left by the loop must be at least the overhead,
    // or this length would be negative.
    const std::string rest(CQXLog::kMaxFileBytes - written - overhead, 'y');
    ASSERT_EQ(1, log.writeLine(tag.c_str(), rest.c_str()));
    ASSERT_EQ(CQXLog::kMaxFileBytes, log.fileBytes());

    log.writeLine(tag.c_str(), "still file one");  // count equal, not greater
    EXPECT_EQ(1, log.fileIndex());
    // The size is compared before a line is written. The previous line took the count 40 bytes
    // past the limit, so this one opens the next file.
    log.writeLine(tag.c_str(), "file two");
    EXPECT_EQ(2, log.fileIndex());
    EXPECT_EQ(std::vector<std::string>{"file two"}, messages(logText(2)));
    EXPECT_EQ(static_cast<std::uintmax_t>(CQXLog::kMaxFileBytes) + 26 + 14,
              std::filesystem::file_size("QuilvoRestSDK_1.log"));
}

TEST_F(LogTest, UnopenableFileReportsAndAdvancesTheNumber) {
    // A directory in the file's place cannot be opened, even by root.
    std::filesystem::create_directory("QuilvoRestSDK_1.log");
    std::filesystem::create_directory("QuilvoRestSDK_2.log");
    CQXLog log("");
    // After a failure fileIndex() still names the file just tried; the next write moves on. Two
    // blocked names therefore lead the third write to file 3.
    for (int expectedIndex : {1, 2}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, log.writeLine("t", "lost"));
        EXPECT_EQ("open file error ", testing::internal::GetCapturedStdout());
        EXPECT_EQ(expectedIndex, log.fileIndex());
    }
    EXPECT_EQ(1, log.writeLine("t", "kept"));
    EXPECT_EQ(std::vector<std::string>{"kept"}, messages(logText(3)));
}

}  // namespace
