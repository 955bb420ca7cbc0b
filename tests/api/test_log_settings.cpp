// Where the log goes: the folder of setLogDir, or the host's own function.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QuilvoRestSDK.h"
#include "log/Log.h"
#include "support/Platform.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::logText;
using testing_support::readFile;

// The common form of a logged line: fileLines builds it from the file and collect from the
// callback, so that the two lists can be compared as wholes.
struct Line {
    int threshold;
    std::string tag;
    std::string message;
    bool operator==(const Line &other) const {
        return threshold == other.threshold && tag == other.tag && message == other.message;
    }
};

// GoogleTest prints lines with this when a check fails; the cut at 80 characters keeps the
// sample's message of 20479 characters from flooding the output.
std::ostream &operator<<(std::ostream &out, const Line &line) {
    return out << line.threshold << " [" << line.tag << "] " << line.message.substr(0, 80);
}

// The tag and the message of every line of a log file: the time is 19
// characters, then " [tag] ", the message and CR LF.
std::vector<Line> fileLines(const std::string &log) {
    std::vector<Line> lines;
    // The tag starts 21 characters into the line: 19 for the time and 2 for the space and bracket.
    // With the tag RestClient, 10 characters long, close is at + 31 and the message starts at at +
    // 33.
    for (std::size_t at = 0; at < log.size();) {
        const std::size_t end = log.find("\r\n", at);
        // A last line without CR LF ends the parsing and is not returned, so a partly written line
        // shows up as a wrong count.
        if (end == std::string::npos) break;
        const std::size_t close = log.find("] ", at + 21);
        // A bracket found beyond this line's end belongs to a later line, so the text is not in
        // the expected form and parsing stops.
        if (close == std::string::npos || close > end) break;
        // The file does not record the threshold; -1 holds its place until the caller fills it in.
        lines.push_back(
            {-1, log.substr(at + 21, close - at - 21), log.substr(close + 2, end - close - 2)});
        at = end + 2;
    }
    return lines;
}

// What a host's function received; calls that overlapped are counted.
struct Collector {
    std::mutex mutex;
    std::vector<Line> lines;
    // Atomic, as is overlaps, because collect changes both outside the mutex. If the mutex covered
    // them, overlapping calls would wait for each other and never be counted.
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    // Keeps -1 until collect has called back into the library, so a callback that never ran cannot
    // pass for a refused call.
    int reentrantCode = -1;
    bool callLibrary = false;
};

void collect(int threshold, const char *tag, const char *line, void *user) {
    auto *collector = static_cast<Collector *>(user);
    // fetch_add returns the count before the addition: 0 means this call is alone, anything else
    // that another call has not left yet.
    if (collector->inside.fetch_add(1) != 0) ++collector->overlaps;
    // Done before the mutex is taken, so the collector's own lock is never held while the library
    // runs.
    if (collector->callLibrary) collector->reentrantCode = setLogLevel(1);
    {
        std::lock_guard<std::mutex> lock(collector->mutex);
        // Tag and line are copied into strings, so the collector does not depend on the library's
        // buffers once the callback has returned.
        collector->lines.push_back({threshold, tag, line});
    }
    // Leaves only after the line is stored, so the overlap check spans the callback's whole work.
    collector->inside.fetch_sub(1);
}

class LogSettingsTest : public ::testing::Test {
protected:
    void TearDown() override {
        // First, because the Collector was a local of the test body and is already destroyed here,
        // while setLogDir below can write a line of its own.
        setLogCallback(nullptr, nullptr);
        setLogDir(nullptr);
        setLogLevel(5);
    }
    testing_support::ScopedTempDir m_dir;
};

// Lines of every kind: thresholded and not, host text that converts to
// UTF-8, a message too long to convert (cut, left as it was), an empty one,
// one the level filters out, and one of a configuration call.
void writeSample() {
    // At level 4 the thresholds 1 to 3 get through and 4 does not. Six lines result: five from the
    // log calls and one from setAppId.
    setLogLevel(4);
    QX_LOG(3, kTagApi, "plain %d", 7);
    writeLog(kTagRest, "always");
    QX_LOG(1, kTagRest, "%s", "\xB2\xE2\xCA\xD4");  // GBK
    QX_LOG(2, kTagRest, "%s", std::string(30000, 'x').c_str());
    QX_LOG(2, kTagRest, "%s", "");
    QX_LOG(4, kTagRest, "filtered out at level 4");
    setAppId("APP1");
}

TEST_F(LogSettingsTest, CallbackReceivesExactlyWhatTheFileHolds) {
    writeSample();
    const std::string fileBefore = logText();
    std::vector<Line> expected = fileLines(fileBefore);
    ASSERT_EQ(6u, expected.size());
    // In the order of writeSample, without the filtered line; the final 2 is the threshold of the
    // line setAppId writes itself.
    const int thresholds[] = {3, QUILVO_LOG_ALWAYS, 1, 2, 2, 2};
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i].threshold = thresholds[i];
    EXPECT_EQ("\xE6\xB5\x8B\xE8\xAF\x95", expected[2].message) << "converted to UTF-8";
    // Of the 30000 characters written, the first 20479 are kept.
    EXPECT_EQ(20479u, expected[3].message.size());
    EXPECT_EQ("setAppId,m_appId:APP1", expected[5].message);

    Collector collector;
    ASSERT_EQ(QUILVO_OK, setLogCallback(collect, &collector));
    // The same calls again, so the callback must receive the six lines parsed from the file, now
    // with the thresholds it was really given.
    writeSample();
    EXPECT_EQ(expected, collector.lines);
    EXPECT_EQ(fileBefore, logText()) << "nothing reaches the file while the callback is set";

    ASSERT_EQ(QUILVO_OK, setLogCallback(nullptr, nullptr));
    writeLog(kTagApi, "back in the file");
    const std::string fileAfter = logText();
    EXPECT_EQ(fileBefore, fileAfter.substr(0, fileBefore.size())) << "the same file goes on";
    EXPECT_NE(std::string::npos, fileAfter.find("back in the file", fileBefore.size()));
    EXPECT_EQ(expected.size(), collector.lines.size()) << "the old callback is not called";
}

TEST_F(LogSettingsTest, CallbackFromEightThreadsGetsWholeLinesOneAtATime) {
    Collector collector;
    ASSERT_EQ(QUILVO_OK, setLogCallback(collect, &collector));
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    // Long enough that a line cut short or mixed with another thread's would fail the comparison
    // of the whole text below.
    const std::string padding(300, 'p');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it; padding can be a reference because all
        // threads are joined before it goes out of scope.
        threads.emplace_back([t, &padding] {
            for (int i = 0; i < kLines; ++i) {
                QX_LOG(3, kTagRest, "thread %d line %d %s end", t, i, padding.c_str());
            }
        });
    }
    for (auto &thread : threads) thread.join();
    setLogCallback(nullptr, nullptr);

    EXPECT_EQ(0, collector.overlaps.load());
    ASSERT_EQ(static_cast<std::size_t>(kThreads * kLines), collector.lines.size());
    // The line number due next from each thread. Threads may interleave freely, but each one's own
    // lines must arrive as 0, 1, 2 and so on up to 199.
    int next[kThreads] = {};
    for (const Line &line : collector.lines) {
        int t = -1, i = -1;
        ASSERT_EQ(2, std::sscanf(line.message.c_str(), "thread %d line %d", &t, &i)) << line;
        // Checked before t is used as an index into next; a damaged line could carry any number.
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(next[t]++, i) << "each thread's lines in its order";
        EXPECT_EQ(
            "thread " + std::to_string(t) + " line " + std::to_string(i) + " " + padding + " end",
            line.message);
        EXPECT_EQ(3, line.threshold);
        EXPECT_EQ("RestClient", line.tag);
    }
    EXPECT_FALSE(fs::exists("QuilvoRestSDK_1.log"));
}

TEST_F(LogSettingsTest, CallbackCannotReenterTheLibrary) {
    Collector collector;
    collector.callLibrary = true;
    ASSERT_EQ(QUILVO_OK, setLogCallback(collect, &collector));
    // The refused call still logs, which runs collect, and its setLogLevel(1) then arrives while
    // setAppId is in progress.
    EXPECT_EQ(QUILVO_ERR_APP_ID, setAppId(""));
    EXPECT_EQ(QUILVO_ERR_NO_CLIENT, collector.reentrantCode);
    EXPECT_STREQ("appId is empty", errorDetail()) << "the refused call leaves the detail alone";
    collector.callLibrary = false;
    // Had the level become 1, a line of threshold 3 would be filtered out and back() would still
    // be the earlier line.
    QX_LOG(3, kTagApi, "still at level 5");
    EXPECT_EQ("still at level 5", collector.lines.back().message) << "setLogLevel(1) was refused";
}

TEST_F(LogSettingsTest, LogDirTakesTheNextLineAndNumbersFromOne) {
    fs::create_directory("logs");
    writeLog(kTagApi, "in the working directory");
    // The switch holds from this call on: its own line is already expected in the new folder's
    // file.
    ASSERT_EQ(QUILVO_OK, setLogDir("logs"));
    writeLog(kTagApi, "in the folder");
    const std::string here = logText();
    const std::string there = readFile("logs/QuilvoRestSDK_1.log");
    EXPECT_NE(std::string::npos, here.find("in the working directory"));
    EXPECT_EQ(std::string::npos, here.find("in the folder"));
    EXPECT_NE(std::string::npos, there.find("[QuilvoRestClient] setLogDir,path:logs\r\n"));
    EXPECT_NE(std::string::npos, there.find("in the folder"));

    // The absolute spelling of a folder already set by a relative one. The earlier text must
    // remain the beginning of the file, so the log was continued and not started again.
    ASSERT_EQ(QUILVO_OK, setLogDir((m_dir.path() / "logs").string().c_str())) << "the same folder again";
    writeLog(kTagApi, "still there");
    EXPECT_EQ(0u, readFile("logs/QuilvoRestSDK_1.log").find(there)) << "not truncated";

    fs::create_directory("elsewhere");
    fs::current_path("elsewhere");
    writeLog(kTagApi, "after a change of directory");
    // Back to the temporary folder, because the relative paths read below are resolved against the
    // current directory.
    fs::current_path(m_dir.path());
    EXPECT_NE(std::string::npos,
              readFile("logs/QuilvoRestSDK_1.log").find("after a change of directory"))
        << "a relative folder was taken against the directory of the call";

    ASSERT_EQ(QUILVO_OK, setLogDir(""));
    writeLog(kTagApi, "back");
    EXPECT_EQ(std::string::npos, logText().find("in the working directory"))
        << "file 1 of the working directory begins anew";
    EXPECT_NE(std::string::npos, logText().find("back"));
}

TEST_F(LogSettingsTest, LogDirMustBeAWritableFolder) {
    fs::create_directory("logs");
    std::ofstream("plain-file") << "x";
    ASSERT_EQ(QUILVO_OK, setLogDir("logs"));
    struct Case {
        const char *what;
        std::string path;
    };
    std::vector<Case> cases = {
        {"a file", "plain-file"},
        {"a missing folder", "missing/deeper"},
        {"a folder under a file", "plain-file/sub"},
    };
    if (!testing_support::kWindows) {
        // On Linux this folder exists but takes no new files, even from root, so checking merely
        // that the folder exists would not be enough.
        cases.push_back({"a folder no file can be created in", "/proc"});
    }
    // Permission bits do not hold back root, so this case is added only where they have an effect.
    if (testing_support::folderPermissionsBind()) {
        fs::create_directory("read-only");
        fs::permissions("read-only", fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        cases.push_back({"a folder without write permission", "read-only"});
    }
    for (const Case &c : cases) {
        EXPECT_EQ(QUILVO_ERR_LOG_DIR, setLogDir(c.path.c_str())) << c.what;
        const std::string detail = errorDetail();
        EXPECT_EQ(0u, detail.find("path is not a writable folder: ")) << c.what << ": " << detail;
        // The prefix is exactly 31 characters long, so any greater size means that some text
        // follows it.
        EXPECT_GT(detail.size(), 31u) << c.what << ": the system's reason follows";
        writeLog(kTagApi, "after %s", c.what);
        EXPECT_NE(std::string::npos, readFile("logs/QuilvoRestSDK_1.log").find(c.what))
            << c.what << ": the setting stays";
    }
    EXPECT_EQ(0u, std::string(errorDetail()).find("path is not a writable folder"))
        << "writeLog is no call of the library's interface";
    EXPECT_EQ(std::string::npos, logText().find("after")) << "nothing in the working directory";
    // The one entry allowed is the log file itself; a file created to try out the folder would
    // make it two.
    EXPECT_EQ(1, static_cast<int>(
                     std::distance(fs::directory_iterator("logs"), fs::directory_iterator())))
        << "no probe file is left behind";
}

}  // namespace
