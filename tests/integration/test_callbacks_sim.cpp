// A landing call that names a respUrl: the library places it on the
// simulator, and the call's outcome reaches a listener in the test, posted
// again after the listener refused it once.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <chrono>
#include <string>
#include <thread>

#include "QuilvoRestSDK.h"
#include "sandbox/Sandbox.h"
#include "support/CallbackListener.h"
#include "support/SimHost.h"
#include "support/TempDir.h"

namespace {

constexpr char kSid[] = "AC1";
constexpr char kToken[] = "callback-token";
constexpr char kApp[] = "APP1";

// Looks only at direct children of the root. A body that does not parse, a missing element and an
// element without text all give "", so a bad report shows as a failed comparison, not a crash.
std::string reportText(const std::string &xml, const char *name) {
    tinyxml2::XMLDocument doc;
    doc.Parse(xml.c_str(), xml.size());
    const tinyxml2::XMLElement *root = doc.RootElement();
    const tinyxml2::XMLElement *e = root ? root->FirstChildElement(name) : nullptr;
    return e && e->GetText() ? e->GetText() : "";
}

TEST(CallbackEndToEnd, LandingCallOutcomeIsPostedAndRetriedAfterARefusal) {
    testing_support::ScopedTempDir dir;
    // The listener refuses the first post and takes the second. It is declared before the sandbox
    // and so destroyed after it, which keeps its address open for as long as the sandbox may post.
    testing_support::CallbackListener listener(1);
    ASSERT_TRUE(listener.started());

    quilvo_sim::Options options;
    options.accounts.push_back({kSid, kToken});
    options.appIds = {kApp};
    options.tls = false;
    quilvo_sim::SandboxSettings settings;
    settings.callbacks.delayMs = 10;
    settings.callbacks.firstRetryMs = 10;
    quilvo_sim::Sandbox sandbox(options, settings);
    ASSERT_TRUE(sandbox.start()) << sandbox.error();

    ASSERT_EQ(QUILVO_OK, testing_support::useSimulator(sandbox.server(), kSid, kToken, kApp));
    // The literals below are UTF-8, so the library has to know this before it converts them. The
    // text and the user data would otherwise be read in another code page.
    ASSERT_EQ(QUILVO_OK, setCodePage("UTF-8"));
    CallResult call;
    // The user data mixes an ampersand with Chinese text, so it comes back equal only if both the
    // request and the report escape and encode it properly.
    ASSERT_EQ(QUILVO_OK,
              landingCall(&call, "13800000000", nullptr, "您好", 2, nullptr, listener.url().c_str(),
                          "order-42 & 测试", nullptr, nullptr, nullptr, nullptr, nullptr))
        << "statusMsg: " << call.statusMsg;
    // The report goes from the simulator to the listener, so the library's client is no longer
    // needed while the test waits.
    unInit();

    std::vector<std::string> bodies = listener.waitForBodies(2);
    ASSERT_EQ(2u, bodies.size());
    // A retry must repeat the first body exactly, so the fields are read from the second one only.
    EXPECT_EQ(bodies[0], bodies[1]);
    EXPECT_EQ("LandingCall", reportText(bodies[1], "type"));
    EXPECT_EQ(call.callSid, reportText(bodies[1], "callSid"));
    EXPECT_EQ("completed", reportText(bodies[1], "state"));
    EXPECT_EQ("12", reportText(bodies[1], "duration"));
    EXPECT_EQ("order-42 & 测试", reportText(bodies[1], "userData"));

    // The sender notes an attempt once it has the listener's answer, which
    // may come a moment after the listener has the body.
    std::vector<quilvo_sim::CallbackAttempt> attempts = sandbox.callbacks().attempts();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The size test comes first because attempts[1] exists only once there are two entries. The
    // deadline ends the loop if delivery never happens, and the checks below then report what was
    // there.
    while ((attempts.size() < 2 || attempts[1].outcome != "delivered") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        attempts = sandbox.callbacks().attempts();
    }
    ASSERT_EQ(2u, attempts.size());
    EXPECT_EQ("retrying: HTTP 503", attempts[0].outcome);
    EXPECT_EQ("delivered", attempts[1].outcome);
}

TEST(CallbackEndToEnd, CallsWithoutRespUrlOrToOtherHostsPostNothing) {
    testing_support::ScopedTempDir dir;
    quilvo_sim::Options options;
    options.accounts.push_back({kSid, kToken});
    options.appIds = {kApp};
    options.tls = false;
    quilvo_sim::SandboxSettings settings;
    settings.callbacks.delayMs = 0;
    quilvo_sim::Sandbox sandbox(options, settings);
    ASSERT_TRUE(sandbox.start()) << sandbox.error();
    ASSERT_EQ(QUILVO_OK, testing_support::useSimulator(sandbox.server(), kSid, kToken, kApp));
    CallResult call;
    ASSERT_EQ(QUILVO_OK, voiceVerify(&call, "13800000000", "1234", 1, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr));
    ASSERT_EQ(QUILVO_OK,
              voiceVerify(&call, "13800000000", "1234", 1, nullptr, "http://example.invalid/cb",
                          nullptr, nullptr, nullptr, nullptr));
    unInit();
    // Read once, without the polling of the test above: a callback that is not sent must already
    // be noted when the call has returned.
    std::vector<quilvo_sim::CallbackAttempt> attempts = sandbox.callbacks().attempts();
    ASSERT_EQ(1u, attempts.size()) << "only the call with a respUrl is reported";
    // Number 0 marks an entry for which nothing was posted. The next check wants its outcome to
    // begin with "not sent: ", since a match at position 0 is a prefix.
    EXPECT_EQ(0, attempts[0].attempt);
    EXPECT_EQ(0u, attempts[0].outcome.find("not sent: ")) << attempts[0].outcome;
}

}  // namespace
