// The shared library (the DLL under Wine) from many host threads against a
// quilvo-sim started outside the process by scripts/with-sim: every log
// line whole, in the file and through the host's function, and settings
// changed, the client made anew, while calls run.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QuilvoRestSDK.h"
#include "support/HostThread.h"
#include "support/HttpReplies.h"
#include "support/ReferenceSigning.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"
#include "support/ThreadRounds.h"

namespace {

using testing_support::countOf;
using testing_support::HostThread;

constexpr int kThreads = 8;
constexpr int kRounds = 6;

std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Runs body(thread) on kThreads host threads and waits for them all.
void onHostThreads(const std::function<void(int)> &body) {
    std::vector<std::unique_ptr<HostThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(std::make_unique<HostThread>([&body, t] { body(t); }));
    }
}

class HostThreadsSim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(environment("QUILVO_ACCOUNT_TOKEN").empty())
            << "run under scripts/with-sim, which names the simulator";
        ASSERT_EQ(QUILVO_OK, useSimulator());
    }
    void TearDown() override {
        unInit();
        setLogCallback(nullptr, nullptr);
        setLogDir(nullptr);
        setKeepAlive(0);
    }

    static int useSimulator() {
        if (const int code = init(environment("QUILVO_SERVER").c_str(),
                                  std::atoi(environment("QUILVO_PORT").c_str()))) {
            return code;
        }
        if (const int code = setCaFile(environment("QUILVO_CA_FILE").c_str())) return code;
        if (const int code = setAccount(environment("QUILVO_ACCOUNT_SID").c_str(),
                                        environment("QUILVO_ACCOUNT_TOKEN").c_str())) {
            return code;
        }
        return setAppId(environment("QUILVO_APP_ID").c_str());
    }

    testing_support::ScopedTempDir m_dir;
};

using testing_support::failedCallsOfOneRound;

int failedCallsOnAllThreads() {
    std::atomic<int> failed{0};
    onHostThreads([&failed](int) {
        for (int round = 0; round < kRounds; ++round) failed += failedCallsOfOneRound();
    });
    return failed.load();
}

constexpr std::size_t kCalls = kThreads * kRounds * 3;
constexpr std::size_t kPerOperation = kThreads * kRounds;
const char kQuerySummary[] = "TRestClient::synQueryAccountInfo\xEF\xBC\x8CstatusCode=0,";

TEST_F(HostThreadsSim, EveryLogLineIsWholeOverFreshAndKeptTls) {
    for (const int keepAlive : {0, 30}) {
        const std::string folder = "log-" + std::to_string(keepAlive);
        std::filesystem::create_directory(folder);
        ASSERT_EQ(QUILVO_OK, setLogDir(folder.c_str()));
        ASSERT_EQ(QUILVO_OK, setKeepAlive(keepAlive));
        EXPECT_EQ(0, failedCallsOnAllThreads()) << "keep-alive " << keepAlive;
        ASSERT_EQ(QUILVO_OK, setLogDir(nullptr));
        const std::string log = testing_support::readFile(folder + "/QuilvoRestSDK_1.log");
        EXPECT_EQ(kPerOperation, countOf(log, std::string(" [RestClient] ") + kQuerySummary))
            << "keep-alive " << keepAlive << ": one summary per call, none spliced";
        EXPECT_EQ(kPerOperation,
                  countOf(log, "[RestClient] TRestClient::synSendTemplateSMS\xEF\xBC\x8C"
                               "statusCode=0,"));
        // The copies of the texts on the wire span lines of their own: each
        // must arrive whole, its closing brace and line ends included.
        EXPECT_EQ(kCalls, countOf(log, "[RestClient] THttpClient::recvHttpResponse,socket="));
        EXPECT_EQ(kCalls, countOf(log, "</Response>}\r\n"));
        EXPECT_EQ(kCalls, countOf(log, "[RestClient] THttpClient::sendHttpRequestData,m_socket="));
        EXPECT_EQ(0u, countOf(log, "ERR_SYN_HTTP_REQUEST"));
    }
}

// The host's function: whole lines, and never two calls at once.
struct TLineCollector {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::mutex mutex;
    std::vector<std::string> lines;
};

void QUILVO_CALL collect(int, const char *, const char *line, void *user) {
    auto &collector = *static_cast<TLineCollector *>(user);
    if (++collector.inside > 1) ++collector.overlaps;
    {
        std::lock_guard<std::mutex> lock(collector.mutex);
        collector.lines.push_back(line);
    }
    --collector.inside;
}

TEST_F(HostThreadsSim, TheLogFunctionTakesWholeLinesOneAtATimeFromEightThreads) {
    TLineCollector collector;
    ASSERT_EQ(QUILVO_OK, setLogCallback(collect, &collector));
    EXPECT_EQ(0, failedCallsOnAllThreads());
    ASSERT_EQ(QUILVO_OK, setLogCallback(nullptr, nullptr));
    EXPECT_EQ(0, collector.overlaps.load());
    std::size_t summaries = 0;
    for (const std::string &line : collector.lines) {
        if (line.rfind(kQuerySummary, 0) != 0) continue;
        ++summaries;
        EXPECT_NE(std::string::npos, line.find(",balance=")) << line;
        EXPECT_EQ(std::string::npos, line.find('\n')) << line;
    }
    EXPECT_EQ(kPerOperation, summaries);
    EXPECT_EQ(0u, countOf(testing_support::logText(), kQuerySummary)) << "none went to the file";
}

// A reply that serves both operations the threads run, from a server that
// keeps no connection.
const std::string kSecondServerReply =
    "HTTP/1.1 200 OK\r\nContent-Type:application/xml\r\nConnection:close\r\n"
    "Content-Length:" +
    std::to_string(std::string("<Response><statusCode>000000</statusCode><Account><friendlyName>"
                               "two-AC2</friendlyName></Account><TemplateSMS><smsMessageSid>s"
                               "</smsMessageSid></TemplateSMS></Response>")
                       .size()) +
    "\r\n\r\n<Response><statusCode>000000</statusCode><Account><friendlyName>two-AC2"
    "</friendlyName></Account><TemplateSMS><smsMessageSid>s</smsMessageSid></TemplateSMS>"
    "</Response>";

std::string between(const std::string &text, const std::string &from, const std::string &to) {
    const std::size_t start = text.find(from);
    if (start == std::string::npos) return "";
    const std::size_t end = text.find(to, start + from.size());
    return text.substr(start + from.size(), end == std::string::npos ? end : end - start - from.size());
}

// Why a request the second server took was not signed by AC2 and its
// token alone; empty when it was.
std::string notSignedByTheSecondAccount(const std::string &request) {
    if (between(request, "/Accounts/", "/") != "AC2") return "another account's path";
    const std::string auth = between(request, "\r\nAuthorization:", "\r\n");
    std::string decoded(auth.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(decoded.data()),
                                  reinterpret_cast<const unsigned char *>(auth.data()),
                                  static_cast<int>(auth.size()));
    if (n < 0 || decoded.rfind("AC2:", 0) != 0) return "Authorization " + auth;
    const std::string timestamp = decoded.substr(4, 14);
    const std::string sig = between(request, "?sig=", " ");
    if (sig != testing_support::md5UpperHex("AC2token-AC2" + timestamp)) return "sig " + sig;
    return "";
}

std::atomic<int> g_sinkLines{0};
void QUILVO_CALL countLine(int, const char *, const char *, void *) { ++g_sinkLines; }

TEST_F(HostThreadsSim, SettingsChangedWhileCallsRunNeitherCrashNorMix) {
    AccountInfoResult first;
    ASSERT_EQ(QUILVO_OK, queryAccountInfo(&first)) << first.statusMsg;
    const std::string simAnswer = first.friendlyName;
    testing_support::ScriptedServer second(testing_support::Script().send(kSecondServerReply));
    std::filesystem::create_directory("logs-a");
    std::filesystem::create_directory("logs-b");

    struct Config {
        bool sim;
        int keepAlive, timeoutMs, logLevel;
        const char *codePage;
    };
    const Config configs[] = {
        {true, 30, 20000, 1, "UTF-8"},
        {false, 0, 30000, 5, "CP936"},
        {true, 0, 0, 3, "GB18030"},
        {false, 30, 25000, 2, "UTF-8"},
    };
    // Made call by call, as a host makes it; the first code that fails.
    auto apply = [&](const Config &c) {
        if (const int code = unInit()) return code;
        if (c.sim) {
            if (const int code = useSimulator()) return code;
        } else {
            if (const int code = init("http://127.0.0.1", second.port())) return code;
            if (const int code = setAccount("AC2", "token-AC2")) return code;
            if (const int code = setAppId("app-2")) return code;
        }
        if (const int code = setKeepAlive(c.keepAlive)) return code;
        if (const int code = setTimeout(c.timeoutMs)) return code;
        if (const int code = setCodePage(c.codePage)) return code;
        if (const int code = setLogLevel(c.logLevel)) return code;
        return setSubAccount("SUB1", "sub-token", "voip", "voip-password");
    };
    ASSERT_EQ(QUILVO_OK, setLogCallback(countLine, nullptr));

    std::atomic<int> running{kThreads};
    std::atomic<int> succeeded{0};
    std::vector<std::string> unexpected(kThreads);
    std::vector<int> configCodes;
    {
        std::vector<std::unique_ptr<HostThread>> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.push_back(std::make_unique<HostThread>([&, t] {
                unexpected[t] = testing_support::roundsWhileConfiguring(
                    [&](const char *name) { return name == simAnswer || name == std::string("two-AC2"); },
                    succeeded, kRounds);
                --running;
            }));
        }
        // Bounded: the threads end by their deadline whatever the loop does.
        for (int cycle = 1; running.load() > 0 && cycle < 100000; ++cycle) {
            const Config &c = configs[cycle % 4];
            configCodes.push_back(apply(c));
            // A moment fully configured, so every thread gets calls through.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            configCodes.push_back(setKeepAlive(c.keepAlive == 0 ? 30 : 0));
            configCodes.push_back(setCodePage(c.codePage));
            configCodes.push_back(setProxy(nullptr));
            configCodes.push_back(setProxy("ftp://proxy:1") == QUILVO_ERR_PROXY ? 0 : -1);
            configCodes.push_back(setLogDir(cycle % 2 == 0 ? "logs-a" : "logs-b"));
            configCodes.push_back(cycle % 3 == 0 ? setLogCallback(countLine, nullptr)
                                                 : setLogCallback(nullptr, nullptr));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    for (std::size_t i = 0; i < configCodes.size(); ++i) {
        ASSERT_EQ(QUILVO_OK, configCodes[i]) << "configuration call " << i;
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ("", unexpected[t]) << "thread " << t;
    EXPECT_GT(succeeded.load(), 0);
    EXPECT_GT(g_sinkLines.load(), 0) << "the callback took lines while it was set";
    // The simulator checks its own requests' signatures; the second server's
    // are checked here.
    for (const std::string &request : second.requests()) {
        ASSERT_EQ("", notSignedByTheSecondAccount(request)) << request;
    }

    // The configuration made last is the one later calls see, and a
    // callback once replaced takes no line.
    ASSERT_EQ(QUILVO_OK, setLogCallback(nullptr, nullptr));
    const int sunk = g_sinkLines.load();
    ASSERT_EQ(QUILVO_OK, apply(configs[1]));
    AccountInfoResult last;
    ASSERT_EQ(QUILVO_OK, queryAccountInfo(&last)) << last.statusMsg;
    EXPECT_STREQ("two-AC2", last.friendlyName);
    EXPECT_EQ(sunk, g_sinkLines.load());
}

}  // namespace
