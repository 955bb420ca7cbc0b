// The console page in a real headless browser: what a host sent shows up
// live, Chinese and markup alike as text, and a fault set from the page
// makes the library's next call fail with that code.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "QuilvoRestSDK.h"
#include "sandbox/Sandbox.h"
#include "support/HeadlessChromium.h"
#include "support/SimHost.h"
#include "support/TempDir.h"

namespace {

using testing_support::HeadlessChromium;

constexpr char kSid[] = "AC1";
constexpr char kToken[] = "browser-test-token";
constexpr char kConsoleToken[] = "page-token-0123";
constexpr char kApp[] = "APP1";
const char *const kDatas[] = {"验证码", "5分钟", "<b id=\"injected\">bold</b>"};

std::string textOf(const std::string &selector) {
    return "document.querySelector('" + selector + "').textContent";
}

std::string contains(const std::string &selector, const std::string &text) {
    return textOf(selector) + ".includes(" + nlohmann::json(text).dump() + ")";
}

// Sets the editor's fields the way a person would and presses "Add rule".
std::string addRuleFromThePage(const std::string &token) {
    return "(() => {"
           " const set = (id, v) => { const e = document.getElementById(id); e.value = v;"
           "   e.dispatchEvent(new Event('change')); };"
           " set('fault-operation', 'AccountInfo'); set('fault-kind', 'code');"
           " set('fault-value', '160038'); set('fault-share', '1');"
           " set('console-token', " +
           nlohmann::json(token).dump() +
           ");"
           " document.getElementById('fault-add').click(); return true; })()";
}

void saveScreenshot(HeadlessChromium &browser, const std::string &session) {
    const char *dir = std::getenv("QUILVO_SCREENSHOT_DIR");
    if (dir == nullptr) return;
    std::string png;
    std::string base64 = browser.screenshot(session);
    png.resize(base64.size());
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(png.data()),
                            reinterpret_cast<const unsigned char *>(base64.data()),
                            static_cast<int>(base64.size()));
    if (n <= 0) return;
    png.resize(static_cast<size_t>(n));
    std::ofstream(std::string(dir) + "/console.png", std::ios::binary) << png;
}

TEST(ConsoleInBrowser, ShowsWhatWasSentAndChangesFaultsFromThePage) {
    testing_support::ScopedTempDir dir;
    HeadlessChromium browser;
    std::string why;
    if (!browser.start(why)) GTEST_SKIP() << "browser test skipped: " << why;

    quilvo_sim::Options options;
    options.accounts.push_back({kSid, kToken});
    options.appIds = {kApp};
    options.tls = false;
    quilvo_sim::SandboxSettings settings;
    settings.console.enabled = true;
    settings.console.token = kConsoleToken;
    quilvo_sim::Sandbox sandbox(options, settings);
    ASSERT_TRUE(sandbox.start()) << sandbox.error();

    ASSERT_EQ(QUILVO_OK, testing_support::useSimulator(sandbox.server(), kSid, kToken, kApp));
    ASSERT_EQ(QUILVO_OK, setCodePage("UTF-8"));
    TemplateSMSResult sms;
    ASSERT_EQ(QUILVO_OK, sendTemplateSMS(&sms, "13800000000", "1", kDatas, 3))
        << "statusMsg: " << sms.statusMsg;

    std::string session = browser.open(sandbox.consoleUrl());
    ASSERT_FALSE(session.empty()) << "no DevTools session";
    ASSERT_TRUE(browser.waitUntil(session, contains("#messages tbody", "验证码 | 5分钟")))
        << browser.evaluate(session, textOf("body"));
    EXPECT_TRUE(browser.evaluate(session, contains("#messages tbody", sms.smsMessageSid)) == true);
    EXPECT_TRUE(browser.evaluate(session, contains("#requests tbody", "<data>验证码</data>")) ==
                true);
    EXPECT_TRUE(browser.evaluate(session, contains("#messages tbody", kDatas[2])) == true)
        << "markup in a data text shows as the text it is";
    EXPECT_TRUE(browser.evaluate(session, "document.getElementById('injected') === null") == true)
        << "a recorded text became markup";

    browser.evaluate(session, addRuleFromThePage("not-the-token"));
    ASSERT_TRUE(browser.waitUntil(session, contains("#fault-status", "refused")));
    browser.evaluate(session, addRuleFromThePage(kConsoleToken));
    ASSERT_TRUE(browser.waitUntil(session, contains("#fault-status", "applied")))
        << browser.evaluate(session, textOf("#fault-status"));
    ASSERT_TRUE(browser.waitUntil(session, contains("#faults tbody", "160038")));

    AccountInfoResult rec;
    EXPECT_EQ(160038, queryAccountInfo(&rec)) << "statusMsg: " << rec.statusMsg;
    unInit();

    // The page learns of the failed call by itself, without a reload.
    EXPECT_TRUE(browser.waitUntil(session, contains("#requests tbody", "code=160038")))
        << browser.evaluate(session, textOf("#requests tbody"));
    saveScreenshot(browser, session);
}

}  // namespace
