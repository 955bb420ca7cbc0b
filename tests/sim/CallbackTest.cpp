// Call outcomes posted to respUrl: where they may go, what is sent, and the
// bounded retries.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "callbacks/CallbackSender.h"
#include "callbacks/CallbackUrl.h"
#include "support/CallbackListener.h"

namespace {

using quilvo_sim::CallbackAttempt;
using quilvo_sim::CallbackSender;
using quilvo_sim::CallOutcome;

TEST(CallbackUrl, OnlyPlainHttpToLoopbackUnlessAllowed) {
    struct Case {
        const char *url;
        bool anyHost, accepted;
        const char *host;
        int port;
        const char *path;
    } cases[] = {
        {"http://127.0.0.1:8080/cb?x=1", false, true, "127.0.0.1", 8080, "/cb?x=1"},
        {"http://127.9.9.9", false, true, "127.9.9.9", 80, "/"},
        {"http://localhost:1/", false, true, "localhost", 1, "/"},
        {"http://[::1]:99/r", false, true, "::1", 99, "/r"},
        {"http://example.test/cb", false, false, "", 0, ""},
        {"http://10.0.0.1/cb", false, false, "", 0, ""},  // refused by its form; nothing is sent
        {"http://example.test/cb", true, true, "example.test", 80, "/cb"},
        {"https://127.0.0.1/cb", false, false, "", 0, ""},
        {"ftp://127.0.0.1/cb", true, false, "", 0, ""},
        {"http://user@127.0.0.1/cb", false, false, "", 0, ""},
        {"http://127.0.0.1.example.test/", false, false, "", 0, ""},
        {"http://127.0.0.1:0/", false, false, "", 0, ""},
        {"http://127.0.0.1:65536/", false, false, "", 0, ""},
        {"http://127.0.0.1/a b", false, false, "", 0, ""},
        {"http://127.0.0.1/a\r\nX: y", false, false, "", 0, ""},
        {"http://:80/", true, false, "", 0, ""},
    };
    for (const auto &c : cases) {
        std::string why;
        auto url = quilvo_sim::parseCallbackUrl(c.url, c.anyHost, why);
        ASSERT_EQ(c.accepted, url.has_value()) << c.url << ": " << why;
        // A refused URL has no parts to compare; the blanks in its row are fillers.
        if (!url) continue;
        EXPECT_EQ(c.host, url->host) << c.url;
        EXPECT_EQ(c.port, url->port) << c.url;
        EXPECT_EQ(c.path, url->path) << c.url;
    }
}

// Gathers what a CallbackSender reports while the test thread waits for it, hence the mutex around
// the list.
class Attempts {
public:
    // The returned function keeps a pointer to this object, so an Attempts must outlive the sender
    // it is given to. The tests declare it first, which destroys it last.
    CallbackSender::Observer observer() {
        return [this](const CallbackAttempt &a) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_seen.push_back(a);
        };
    }
    // Waits (bounded) until `count` attempts were made.
    std::vector<CallbackAttempt> waitFor(size_t count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                // The inner scope gives the lock back before the sleep; otherwise the sender could
                // hardly get in to report. On timeout the caller receives fewer entries than it
                // asked for, so it has to check the size.
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_seen.size() >= count) return m_seen;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::vector<CallbackAttempt> m_seen;
};

quilvo_sim::CallbackSettings quickSettings(int attempts) {
    quilvo_sim::CallbackSettings settings;
    settings.delayMs = 20;
    settings.firstRetryMs = 20;
    // Counts the first post as well: 3 means one post and two retries.
    settings.attempts = attempts;
    settings.timeoutMs = 2000;
    return settings;
}

CallOutcome outcomeTo(const std::string &url) {
    CallOutcome outcome;
    outcome.respUrl = url;
    outcome.type = "LandingCall";
    outcome.callSid = "CALL0001";
    outcome.durationSeconds = 12;
    // Markup characters and Chinese text in one value show that it is escaped and stays UTF-8 in
    // the posted document.
    outcome.userData = "order <7> & 测试";
    return outcome;
}

TEST(CallbackSender, PostsTheOutcomeAgainAfterARefusal) {
    // The listener turns down the first post with 503 and accepts the next.
    testing_support::CallbackListener listener(1);
    ASSERT_TRUE(listener.started());
    Attempts attempts;
    CallbackSender sender(quickSettings(4), attempts.observer());
    sender.schedule(outcomeTo(listener.url()));

    std::vector<CallbackAttempt> seen = attempts.waitFor(2);
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(1, seen[0].attempt);
    EXPECT_EQ(503, seen[0].httpStatus);
    EXPECT_EQ("retrying: HTTP 503", seen[0].outcome);
    EXPECT_EQ(2, seen[1].attempt);
    EXPECT_EQ("delivered", seen[1].outcome);
    EXPECT_EQ("CALL0001", seen[1].callSid);

    std::vector<std::string> bodies = listener.bodies();
    ASSERT_EQ(2u, bodies.size());
    EXPECT_EQ(bodies[0], bodies[1]) << "a retry sends the same document";
    EXPECT_EQ(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CallReport><type>LandingCall</type>"
        "<callSid>CALL0001</callSid><state>completed</state><duration>12</duration>"
        "<userData>order &lt;7&gt; &amp; 测试</userData></CallReport>",
        bodies[1]);
    // The sender's own record must agree with what the observer was told.
    EXPECT_EQ(2u, sender.attempts().size());
}

TEST(CallbackSender, GivesUpAfterItsAttemptsAndSendsNothingToForbiddenHosts) {
    // Refuses far more posts than the sender will make, so giving up is the sender's decision.
    testing_support::CallbackListener listener(100);
    ASSERT_TRUE(listener.started());
    Attempts attempts;
    CallbackSender sender(quickSettings(3), attempts.observer());
    sender.schedule(outcomeTo(listener.url()));
    sender.schedule(outcomeTo("http://example.test/cb"));

    // One note for the forbidden URL and three posts to the listener. The note comes first
    // although its callback was scheduled second, because the other one waits 20 ms before its
    // first post.
    std::vector<CallbackAttempt> seen = attempts.waitFor(4);
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ(0, seen[0].attempt) << "the forbidden URL is noted at once";
    EXPECT_EQ(0u, seen[0].outcome.find("not sent: ")) << seen[0].outcome;
    EXPECT_EQ("gave up: HTTP 503", seen[3].outcome);
    EXPECT_EQ(3, seen[3].attempt);
    // Ten times the first retry delay, long enough for a surplus fourth post to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(3u, listener.bodies().size()) << "no attempt after the last";
}

TEST(CallbackSender, DropsWaitingCallbacksWhenDestroyed) {
    testing_support::CallbackListener listener(0);
    ASSERT_TRUE(listener.started());
    auto settings = quickSettings(1);
    // With a minute's delay the post is still waiting when the inner scope ends. The destructor
    // has to drop it rather than wait for it.
    settings.delayMs = 60000;
    {
        CallbackSender sender(settings);
        sender.schedule(outcomeTo(listener.url()));
    }
    EXPECT_TRUE(listener.bodies().empty());
}

}  // namespace
