// Operations from several host threads at once against the simulator: every
// call succeeds and every log line is written whole, once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QuilvoRestSDK.h"
#include "SimServer.h"
#include "support/TempDir.h"

namespace {

using testing_support::logText;

constexpr int kThreads = 8;
constexpr int kCallsPerThread = 25;

std::size_t countOf(const std::string &text, const std::string &needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

TEST(Threads, ConcurrentOperationsKeepEveryLogLineWhole) {
    testing_support::ScopedTempDir dir;
    quilvo_sim::Options options;
    quilvo_sim::Account account;
    account.sid = "AC1";
    account.token = "thread-token";
    options.accounts.push_back(account);
    quilvo_sim::Server server(options);
    ASSERT_TRUE(server.start()) << server.error();
    ASSERT_EQ(QUILVO_OK, init(server.serverAddress().c_str(), server.port()));
    ASSERT_EQ(QUILVO_OK, setCaFile(server.caPemPath().c_str()));
    ASSERT_EQ(QUILVO_OK, setAccount("AC1", "thread-token"));

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&failures] {
            for (int i = 0; i < kCallsPerThread; ++i) {
                AccountInfoResult rec;
                if (queryAccountInfo(&rec) != QUILVO_OK) ++failures;
            }
        });
    }
    for (auto &thread : threads) thread.join();
    unInit();
    setCaFile(nullptr);

    EXPECT_EQ(0, failures.load());
    const std::string log = logText();
    // The whole summary line, from its time stamp to its line end.
    const std::string summary =
        " [RestClient] TRestClient::synQueryAccountInfo\xEF\xBC\x8CstatusCode=0,"
        "statusMsg=\xE6\x88\x90\xE5\x8A\x9F,dateCreated=2013-12-26 10:23:45,"
        "dateUpdated=2016-11-03 05:36:27,friendlyName=quilvo-sim account,type=1,status=1,"
        "balance=12.500000\r\n";
    EXPECT_EQ(static_cast<std::size_t>(kThreads * kCallsPerThread), countOf(log, summary));
    EXPECT_EQ(static_cast<std::size_t>(kThreads * kCallsPerThread),
              countOf(log, "TRestClient::synQueryAccountInfo\xEF\xBC\x8CstatusCode="))
        << "no summary line is duplicated or spliced";
}

}  // namespace
