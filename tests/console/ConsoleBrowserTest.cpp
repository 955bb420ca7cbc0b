// The console page in a real headless browser: what a host sent shows up
// live, Chinese and markup alike as text, and a fault set from the page
// makes the library's next call fail with that code; with twenty thousand
// requests behind it, and with the console's event streams all taken.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "QuilvoRestSDK.h"
#include "console/ConsoleServer.h"
#include "faults/FaultInjector.h"
#include "sandbox/Sandbox.h"
#include "sim/SimTestSupport.h"
#include "support/HeadlessChromium.h"
#include "support/OpenStreams.h"
#include "support/SimHost.h"
#include "support/TempDir.h"

namespace {

using testing_support::HeadlessChromium;

constexpr char kSid[] = "AC1";
constexpr char kToken[] = "browser-test-token";
// Apart from kToken, which signs the REST requests: this one goes into the page's token field, and
// a rule sent with another value is refused.
constexpr char kConsoleToken[] = "page-token-0123";
constexpr char kApp[] = "APP1";
// The third text carries an id, so a page that inserted it as HTML would give itself away twice:
// an element called injected would exist, and the visible text would shrink to "bold".
const char *const kDatas[] = {"验证码", "5分钟", "<b id=\"injected\">bold</b>"};

// The helpers here return JavaScript source, not results; a test passes it to evaluate() or
// waitUntil(). The selector lands between single quotes unescaped, so it must not contain one.
// When nothing matches, querySelector gives null and reading textContent throws in the page.
std::string textOf(const std::string &selector) {
    return "document.querySelector('" + selector + "').textContent";
}

// dump() turns the text into a quoted literal that JavaScript accepts, so the double quotes in
// kDatas[2] come out as \" and do not end the string early.
std::string contains(const std::string &selector, const std::string &text) {
    return textOf(selector) + ".includes(" + nlohmann::json(text).dump() + ")";
}

// Sets the editor's fields the way a person would and presses "Add rule".
std::string addRuleFromThePage(const std::string &token) {
    // Assigning a value from script fires no event, so set() dispatches the change itself for the
    // page's listeners. The script returns true as soon as the button is clicked, before the
    // outcome is known; callers wait on #fault-status for that.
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

// Opens the newest row's details whose code cell starts with `code`.
std::string openDetailsOf(const std::string &code) {
    // find() takes the first match from the top, which is the newest row because the list runs
    // newest first. The id put on the details element lets later checks address that same element.
    // Use this once per page, since a second call would leave two elements with the id. Without a
    // matching row it returns false.
    return "(() => { const row = [...document.querySelectorAll('#requests tbody tr')]"
           ".find(r => r.cells[3].textContent.startsWith(" +
           nlohmann::json(code).dump() +
           ")); if (!row) return false; const d = row.querySelector('details'); d.open = true;"
           " d.id = 'opened'; return true; })()";
}

// The value is read back after the assignment because a select takes on a value only if one of its
// options has it, and is left empty otherwise. Getting the requested value back therefore proves
// that the choice was offered.
std::string setFilter(const std::string &id, const std::string &value) {
    return "(() => { const e = document.getElementById(" + nlohmann::json(id).dump() +
           "); e.value = " + nlohmann::json(value).dump() +
           "; e.dispatchEvent(new Event('change')); return e.value; })()";
}

// Every shown request row's code cell starts with `code`, and there is one.
std::string allRowsShow(const std::string &code) {
    // The length test matters: every() is true for an empty array, so a list emptied while the
    // filter loads would pass at once.
    return "(() => { const rows = [...document.querySelectorAll('#requests tbody tr')];"
           " return rows.length > 0 && rows.every(r => r.cells[3].textContent.startsWith(" +
           nlohmann::json(code).dump() + ")); })()";
}

// An element inside a hidden ancestor has no client rects either, so this also notices a hidden
// section around it. A missing element counts as not visible instead of raising an error.
std::string visible(const std::string &selector) {
    return "(() => { const e = document.querySelector('" + selector +
           "'); return e !== null && e.getClientRects().length > 0; })()";
}

// `count` signed requests from a few kept-alive connections at once, `rate`
// a second in all (0: as fast as they go); every tenth with a wrong token,
// so the simulator refuses it 111104.
void sendPaced(const quilvo_sim::Server &server, int count, int rate) {
    const int threads = 4;
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([&server, count, rate, t, started] {
            auto client = sim_test::clientFor(server);
            client->set_keep_alive(true);
            for (int i = t; i < count; i += threads) {
                if (rate > 0) {
                    std::this_thread::sleep_until(started +
                                                  std::chrono::microseconds(1000000LL * i / rate));
                }
                sim_test::Signature signature =
                    sim_test::signNow(kSid, i % 10 == 9 ? "wrong" : kToken);
                client->Get(
                    sim_test::accountTarget(server, kSid, "AccountInfo", signature.query).c_str(),
                    signature.headers);
            }
        });
    }
    for (auto &sender : senders) sender.join();
}

void sendMany(const quilvo_sim::Server &server, int count) { sendPaced(server, count, 0); }

// An empty token gives a console that shows its read-only note and no fault editor; the tests that
// change faults pass kConsoleToken.
quilvo_sim::SandboxSettings consoleSettings(const std::string &token) {
    quilvo_sim::SandboxSettings settings;
    settings.console.enabled = true;
    settings.console.token = token;
    return settings;
}

// Plain HTTP unless a test turns tls on, as the one that checks the connection hints does. The
// account and application are the ones useSimulator() later gives the library.
quilvo_sim::Options simOptions() {
    quilvo_sim::Options options;
    options.accounts.push_back({kSid, kToken});
    options.appIds = {kApp};
    options.tls = false;
    return options;
}

// Runs only when the environment variable names a directory, which must exist already because
// opening the file does not create it.
void saveScreenshot(HeadlessChromium &browser, const std::string &session) {
    const char *dir = std::getenv("QUILVO_SCREENSHOT_DIR");
    if (dir == nullptr) return;
    std::string png;
    std::string base64 = browser.screenshot(session);
    // Base64 decodes to three bytes for every four characters, so a buffer as long as the input is
    // large enough; it is cut to the decoded length below.
    png.resize(base64.size());
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(png.data()),
                            reinterpret_cast<const unsigned char *>(base64.data()),
                            static_cast<int>(base64.size()));
    // The decoder returns -1 for malformed input and 0 for empty input, and in both cases no file
    // is written.
    if (n <= 0) return;
    png.resize(static_cast<size_t>(n));
    std::ofstream(std::string(dir) + "/console.png", std::ios::binary) << png;
}

TEST(ConsoleInBrowser, ShowsWhatWasSentAndChangesFaultsFromThePage) {
    testing_support::ScopedTempDir dir;
    HeadlessChromium browser;
    std::string why;
    if (!browser.start(why)) GTEST_SKIP() << "browser test skipped: " << why;

    quilvo_sim::Sandbox sandbox(simOptions(), consoleSettings(kConsoleToken));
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
    ASSERT_TRUE(browser.evaluate(session, openDetailsOf("000000")) == true);
    EXPECT_TRUE(browser.evaluate(session, contains("#opened", "<data>验证码</data>")) == true);
    EXPECT_TRUE(browser.evaluate(session, contains("#opened", "<smsMessageSid>")) == true)
        << "the reply shows beside the request: " << browser.evaluate(session, textOf("#opened"));
    EXPECT_TRUE(browser.evaluate(session, contains("#messages tbody", kDatas[2])) == true)
        << "markup in a data text shows as the text it is";
    EXPECT_TRUE(browser.evaluate(session, "document.getElementById('injected') === null") == true)
        << "a recorded text became markup";

    // One time format in every list.
    const std::string clock = "/^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$/";
    EXPECT_TRUE(browser.evaluate(session, clock + ".test(" + textOf("#messages tbody td") + ")") ==
                true)
        << browser.evaluate(session, textOf("#messages tbody td"));
    EXPECT_TRUE(browser.evaluate(session, clock + ".test(" + textOf("#requests tbody td") + ")") ==
                true);
    browser.evaluate(session, setFilter("fault-kind", "cut"));
    EXPECT_TRUE(browser.evaluate(session, contains("#fault-hint", "-1: half")) == true)
        << browser.evaluate(session, textOf("#fault-hint"));

    browser.evaluate(session, addRuleFromThePage("not-the-token"));
    ASSERT_TRUE(browser.waitUntil(session, contains("#fault-status", "refused")));
    EXPECT_TRUE(browser.evaluate(session, "document.getElementById('fault-status').className") ==
                "bad")
        << "a refusal stands out";
    browser.evaluate(session, addRuleFromThePage(kConsoleToken));
    ASSERT_TRUE(browser.waitUntil(session, contains("#fault-status", "applied")))
        << browser.evaluate(session, textOf("#fault-status"));
    ASSERT_TRUE(browser.waitUntil(session, contains("#faults tbody", "160038")));

    AccountInfoResult rec;
    EXPECT_EQ(160038, queryAccountInfo(&rec)) << "statusMsg: " << rec.statusMsg;
    unInit();

    // The page learns of the failed call by itself, without a reload, and
    // the details opened before stay open.
    EXPECT_TRUE(browser.waitUntil(session, contains("#requests tbody", "code=160038")))
        << browser.evaluate(session, textOf("#requests tbody"));
    EXPECT_TRUE(browser.evaluate(session, "document.getElementById('opened').open") == true);
    saveScreenshot(browser, session);

    // A second rule, moved in front of the first from the page, then the first removed.
    browser.evaluate(session, setFilter("fault-kind", "delay"));
    browser.evaluate(session,
                     "(() => { document.getElementById('fault-value').value = '1';"
                     " document.getElementById('fault-add').click(); return true; })()");
    ASSERT_TRUE(
        browser.waitUntil(session, "document.querySelectorAll('#faults tbody tr').length === 2"));
    browser.evaluate(session,
                     "document.querySelector('#faults tbody tr:nth-child(2) .fault-up').click()");
    ASSERT_TRUE(browser.waitUntil(session, contains("#faults tbody tr:first-child", "delay")))
        << browser.evaluate(session, textOf("#faults tbody"));
    EXPECT_EQ(quilvo_sim::FaultKind::kDelay, sandbox.faults().plan().rules.at(0).kind);
    browser.evaluate(
        session, "document.querySelector('#faults tbody tr:nth-child(2) .fault-remove').click()");
    ASSERT_TRUE(
        browser.waitUntil(session, "document.querySelectorAll('#faults tbody tr').length === 1"));
    EXPECT_EQ(1u, sandbox.faults().plan().rules.size());
    EXPECT_EQ(quilvo_sim::FaultKind::kDelay, sandbox.faults().plan().rules.at(0).kind);

    // A Retry-After kind passes the plan's check from the editor.
    browser.evaluate(session, setFilter("fault-kind", "429"));
    EXPECT_TRUE(browser.evaluate(session, contains("#fault-hint", "Retry-After")) == true)
        << browser.evaluate(session, textOf("#fault-hint"));
    browser.evaluate(session,
                     "(() => { document.getElementById('fault-value').value = '2';"
                     " document.getElementById('fault-add').click(); return true; })()");
    ASSERT_TRUE(
        browser.waitUntil(session, "document.querySelectorAll('#faults tbody tr').length === 2"))
        << browser.evaluate(session, textOf("#fault-status"));
    EXPECT_EQ(quilvo_sim::FaultKind::kTooMany, sandbox.faults().plan().rules.at(1).kind);
    EXPECT_EQ(2, sandbox.faults().plan().rules.at(1).value);

    // The refusal from the page, once at a time.
    const std::string refuse =
        "(() => { document.getElementById('refuse-seconds').value = '3';"
        " document.getElementById('refuse-start').click(); return true; })()";
    browser.evaluate(session, refuse);
    ASSERT_TRUE(
        browser.waitUntil(session, contains("#fault-status", "refusing connections for 3 s")))
        << browser.evaluate(session, textOf("#fault-status"));
    EXPECT_FALSE(sim_test::sendSigned(sandbox.server(), kSid, kToken, "AccountInfo"))
        << "the simulator still accepts";
    browser.evaluate(session, refuse);
    EXPECT_TRUE(browser.waitUntil(session, contains("#fault-status", "already")))
        << browser.evaluate(session, textOf("#fault-status"));
}

TEST(ConsoleInBrowser, TwentyThousandRequestsShowTheNewestFilteredAndFaultedFromThePage) {
    HeadlessChromium browser;
    std::string why;
    if (!browser.start(why)) GTEST_SKIP() << "browser test skipped: " << why;
    quilvo_sim::Sandbox sandbox(simOptions(), consoleSettings(kConsoleToken));
    ASSERT_TRUE(sandbox.start()) << sandbox.error();
    const int total = 20000;
    sendMany(sandbox.server(), total);
    // Of the 20000 sent, the simulator holds on to the latest kDefaultKeep. The "of 10000"
    // expected from the page below depends on that constant being 10000.
    ASSERT_EQ(quilvo_sim::kDefaultKeep, sandbox.server().requests().size());
    // The last record is the newest; its id must turn up in the first row, which also checks that
    // the page lists the newest first.
    const std::string newest = std::to_string(sandbox.server().requests().back().id);
    size_t refused = 0;
    // Counted, not written as a constant: the four threads interleave freely, so how many refusals
    // fall among the kept requests can differ from run to run. The comparison adds 0 or 1.
    for (const auto &r : sandbox.server().requests()) refused += r.statusCode == "111104";

    std::string session = browser.open(sandbox.consoleUrl());
    ASSERT_FALSE(session.empty()) << "no DevTools session";
    // The ?. makes the expression plainly false while there is no row yet, instead of raising an
    // error.
    ASSERT_TRUE(browser.waitUntil(
        session, "document.querySelector('#requests tbody tr')?.dataset.id === '" + newest + "'"))
        << browser.evaluate(session, textOf("#requests-count"));
    // The page may put no more than 2000 rows into the document, though 10000 requests are kept.
    EXPECT_TRUE(browser.evaluate(session,
                                 "document.querySelectorAll('#requests tbody tr').length "
                                 "<= 2000") == true);
    EXPECT_TRUE(browser.evaluate(session, contains("#requests-count", "of 10000")) == true)
        << browser.evaluate(session, textOf("#requests-count"));
    // With requests on record the connection hints are out of the way; the test of the empty
    // console checks the opposite.
    EXPECT_TRUE(browser.evaluate(session, "document.getElementById('connect').hidden") == true);
    // Scrolled to its end, the list asks for the next page.
    browser.evaluate(session,
                     "document.querySelector('#requests-section .scroll').scrollTop = 1e9");
    // The browser limits the 1e9 to the real end of the list. Exactly 400 rows must follow, so one
    // scroll loads one further page and not the rest.
    EXPECT_TRUE(browser.waitUntil(session,
                                  "document.querySelectorAll('#requests tbody tr').length "
                                  "=== 400"))
        << browser.evaluate(session, textOf("#requests-count"));

    ASSERT_EQ("111104", browser.evaluate(session, setFilter("filter-code", "111104")));
    ASSERT_TRUE(browser.waitUntil(session, allRowsShow("111104")));
    // The total must count the matches among the kept requests, not merely the rows loaded so far.
    EXPECT_TRUE(
        browser.waitUntil(session, contains("#requests-count", "of " + std::to_string(refused))))
        << "the server counted the kept refusals: "
        << browser.evaluate(session, textOf("#requests-count"));
    EXPECT_TRUE(browser.evaluate(session, contains("#requests tbody", "签名验证失败")) == true)
        << "a failed row says why";
    ASSERT_TRUE(browser.evaluate(session, openDetailsOf("111104")) == true);
    EXPECT_TRUE(browser.evaluate(session, contains("#opened", "<statusCode>111104</statusCode>")) ==
                true)
        << browser.evaluate(session, textOf("#opened"));

    // click() from script works on a hidden button too, so the click below would not prove that a
    // person could reach it.
    ASSERT_TRUE(browser.evaluate(session, visible("#fault-add")) == true);
    browser.evaluate(session, addRuleFromThePage(kConsoleToken));
    ASSERT_TRUE(browser.waitUntil(session, contains("#fault-status", "applied")))
        << browser.evaluate(session, textOf("#fault-status"));
    ASSERT_EQ(QUILVO_OK, testing_support::useSimulator(sandbox.server(), kSid, kToken, kApp));
    AccountInfoResult rec;
    EXPECT_EQ(160038, queryAccountInfo(&rec)) << "statusMsg: " << rec.statusMsg;
    unInit();
    // The code is a filter choice once the page heard of the request.
    ASSERT_TRUE(browser.waitUntil(
        session,
        "[...document.getElementById('filter-code').options].some(o => o.value === '160038')"));
    // This must follow the wait for the option, since setting a value that the select does not
    // offer yet would leave it empty.
    ASSERT_EQ("160038", browser.evaluate(session, setFilter("filter-code", "160038")));
    EXPECT_TRUE(browser.waitUntil(session, allRowsShow("160038")))
        << browser.evaluate(session, textOf("#requests tbody tr"));
}

std::string newestRowIs(const quilvo_sim::Server &server) {
    return "document.querySelector('#requests tbody tr')?.dataset.id === '" +
           std::to_string(server.requests().back().id) + "'";
}

// A burst of 5,000 requests a second reaches the page whole and in the
// server's order; the page's own figures (longest frame, worst lag) are
// reported, not judged here. Then, filtered, the count follows the server's
// while the oldest rows leave the kept window.
TEST(ConsoleInBrowser, ABurstArrivesInOrderAndAFilteredCountFollowsTheServer) {
    HeadlessChromium browser;
    std::string why;
    if (!browser.start(why)) GTEST_SKIP() << "browser test skipped: " << why;
    quilvo_sim::Options options = simOptions();
    options.keep = 3000;
    quilvo_sim::Sandbox sandbox(options, consoleSettings(""));
    ASSERT_TRUE(sandbox.start()) << sandbox.error();
    std::string session = browser.open(sandbox.consoleUrl());
    ASSERT_TRUE(browser.waitUntil(session, contains("#live", "live")))
        << browser.evaluate(session, textOf("#live"));
    browser.evaluate(session, "consoleStats.reset()");

    sendPaced(sandbox.server(), 10000, 5000);
    ASSERT_TRUE(browser.waitUntil(session, newestRowIs(sandbox.server())))
        << browser.evaluate(session, textOf("#requests-count"));
    EXPECT_TRUE(browser.evaluate(session,
                                 "(() => { const ids = [...document.querySelectorAll('#requests "
                                 "tbody tr')].map(r => Number(r.dataset.id));"
                                 " return ids.length === 2000 && ids.every((id, i) => i === 0 || "
                                 "id === ids[i - 1] - 1); })()") == true)
        << "rows out of the server's order, or missing: "
        << browser.evaluate(session,
                            "(() => { const ids = [...document.querySelectorAll('#requests tbody "
                            "tr')].map(r => Number(r.dataset.id)); const at = ids.findIndex((id, "
                            "i) => i > 0 && id !== ids[i - 1] - 1); return ids.length + ' rows, "
                            "first break at ' + at + ': ' + ids.slice(Math.max(0, at - 3), at + "
                            "3).join(' '); })()");
    EXPECT_TRUE(browser.evaluate(session, contains("#requests-count", "of 3000")) == true)
        << browser.evaluate(session, textOf("#requests-count"));
    nlohmann::json figures =
        browser.evaluate(session,
                         "({frame: consoleStats.longestFrameMs, lag: consoleStats.worstLagMs,"
                         " arrival: consoleStats.worstArrivalMs, draw: consoleStats.longestDrawMs,"
                         " frames: consoleStats.frames, slow: consoleStats.slowFrames})");
    std::cout << "burst of 10000 at 5000/s: longest frame " << figures["frame"] << " ms, worst lag "
              << figures["lag"] << " ms (of which the stream's " << figures["arrival"]
              << " ms), longest draw " << figures["draw"] << " ms, " << figures["slow"] << " of "
              << figures["frames"] << " frames over 100 ms" << std::endl;
    ::testing::Test::RecordProperty("longestFrameMs", figures["frame"].dump());
    ::testing::Test::RecordProperty("worstLagMs", figures["lag"].dump());
    ::testing::Test::RecordProperty("worstArrivalMs", figures["arrival"].dump());

    ASSERT_EQ("111104", browser.evaluate(session, setFilter("filter-code", "111104")));
    ASSERT_TRUE(browser.waitUntil(session, allRowsShow("111104")));
    sendPaced(sandbox.server(), 2000, 5000);
    size_t refused = 0;
    for (const auto &r : sandbox.server().requests()) refused += r.statusCode == "111104";
    EXPECT_TRUE(
        browser.waitUntil(session, contains("#requests-count", "of " + std::to_string(refused))))
        << "the server counts " << refused << ": "
        << browser.evaluate(session, textOf("#requests-count"));
}

// A team member searches for a number, opens the message's permalink, and
// follows it to the request that sent it; the link opens the same view anew.
TEST(ConsoleInBrowser, SearchFindsAMessageWhosePermalinkLeadsToItsRequest) {
    HeadlessChromium browser;
    std::string why;
    if (!browser.start(why)) GTEST_SKIP() << "browser test skipped: " << why;
    quilvo_sim::Sandbox sandbox(simOptions(), consoleSettings(""));
    ASSERT_TRUE(sandbox.start()) << sandbox.error();
    ASSERT_EQ(QUILVO_OK, testing_support::useSimulator(sandbox.server(), kSid, kToken, kApp));
    ASSERT_EQ(QUILVO_OK, setCodePage("UTF-8"));
    const char *first[] = {"验证码 4321"};
    const char *second[] = {"team note"};
    TemplateSMSResult sms;
    ASSERT_EQ(QUILVO_OK, sendTemplateSMS(&sms, "13800000000", "1", first, 1)) << sms.statusMsg;
    ASSERT_EQ(QUILVO_OK, sendTemplateSMS(&sms, "13900000000", "1", second, 1)) << sms.statusMsg;
    unInit();
    sendMany(sandbox.server(), 20);

    std::string session = browser.open(sandbox.consoleUrl());
    ASSERT_TRUE(
        browser.waitUntil(session, "document.querySelectorAll('#messages tbody tr').length === 2"));
    browser.evaluate(
        session,
        "(() => { const e = document.getElementById('search'); e.value = '13900000000';"
        " e.dispatchEvent(new Event('input')); return true; })()");
    ASSERT_TRUE(browser.waitUntil(session,
                                  "document.querySelectorAll('#messages tbody tr').length === 1 && "
                                  "document.querySelectorAll('#requests tbody tr').length === 1"))
        << browser.evaluate(session, textOf("#requests-count"));
    EXPECT_TRUE(browser.evaluate(session, contains("#messages tbody", sms.smsMessageSid)) == true);

    browser.evaluate(session, "document.querySelector('#messages tbody tr td.link a').click()");
    ASSERT_TRUE(browser.waitUntil(session, visible("#detail-request")))
        << browser.evaluate(session, textOf("#detail"));
    EXPECT_TRUE(browser.evaluate(session, contains("#detail-body", sms.smsMessageSid)) == true);
    EXPECT_TRUE(browser.evaluate(session,
                                 "document.getElementById('detail-download').download"
                                 ".startsWith('messages-')") == true);
    const std::string permalink = browser.evaluate(session, "location.href");
    browser.evaluate(session, "document.getElementById('detail-request').click()");
    ASSERT_TRUE(browser.waitUntil(session, contains("#detail-title", "requests")));
    EXPECT_TRUE(browser.waitUntil(session, contains("#detail-body", "<to>13900000000</to>")))
        << browser.evaluate(session, textOf("#detail-body"));

    std::string shared = browser.open(permalink);
    EXPECT_TRUE(browser.waitUntil(shared, contains("#detail-body", sms.smsMessageSid)))
        << permalink << ": " << browser.evaluate(shared, textOf("#detail"));

    // Paused, the feed holds what comes; resumed, it draws it.
    browser.evaluate(shared, "document.getElementById('pause').click()");
    ASSERT_TRUE(browser.waitUntil(shared, contains("#live", "paused")));
    const std::string before =
        browser.evaluate(shared, "document.querySelector('#requests tbody tr').dataset.id");
    sendMany(sandbox.server(), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(before,
              browser.evaluate(shared, "document.querySelector('#requests tbody tr').dataset.id"))
        << "a paused feed drew rows";
    browser.evaluate(shared, "document.getElementById('pause').click()");
    EXPECT_TRUE(browser.waitUntil(shared, newestRowIs(sandbox.server())));
}

TEST(ConsoleInBrowser, ReadOnlyAndEmptyItShowsWhereToConnectAndNoEditor) {
    HeadlessChromium browser;
    std::string why;
    if (!browser.start(why)) GTEST_SKIP() << "browser test skipped: " << why;
    quilvo_sim::Options options = simOptions();
    // TLS is on so that the hints have an https address and a CA file to show.
    options.tls = true;
    quilvo_sim::Sandbox sandbox(options, consoleSettings(""));
    ASSERT_TRUE(sandbox.start()) << sandbox.error();

    std::string session = browser.open(sandbox.consoleUrl());
    // The wait comes first because a missing editor proves nothing until the page has learned that
    // it is read-only.
    ASSERT_TRUE(browser.waitUntil(session, visible("#fault-readonly")))
        << browser.evaluate(session, textOf("body"));
    EXPECT_TRUE(browser.evaluate(session, visible("#fault-editor")) == false);
    EXPECT_TRUE(browser.evaluate(session, visible("#fault-add")) == false);
    ASSERT_TRUE(browser.evaluate(session, visible("#connect")) == true);
    const std::string port = std::to_string(sandbox.server().port());
    EXPECT_TRUE(browser.evaluate(session, contains("#connect", "\"https://127.0.0.1\", " + port)) ==
                true)
        << browser.evaluate(session, textOf("#connect"));
    EXPECT_TRUE(browser.evaluate(session, contains("#connect", sandbox.server().caPemPath())) ==
                true);
    EXPECT_TRUE(browser.evaluate(session, contains("#connect", kSid)) == true);
    // The account id is shown but its token is not. The textContent of the body includes hidden
    // elements, so a token merely kept out of sight would be found as well.
    EXPECT_TRUE(browser.evaluate(session, contains("body", kToken)) == false);
}

TEST(ConsoleInBrowser, WithEveryEventStreamTakenThePageStillLoads) {
    HeadlessChromium browser;
    std::string why;
    if (!browser.start(why)) GTEST_SKIP() << "browser test skipped: " << why;
    quilvo_sim::Sandbox sandbox(simOptions(), consoleSettings(""));
    ASSERT_TRUE(sandbox.start()) << sandbox.error();
    sendMany(sandbox.server(), 10);
    const std::string url = sandbox.consoleUrl();
    const int port = std::stoi(url.substr(url.rfind(':') + 1));
    testing_support::OpenStreams streams;
    ASSERT_EQ(static_cast<int>(quilvo_sim::kMaxEventStreams),
              streams.open(port, static_cast<int>(quilvo_sim::kMaxEventStreams)));

    std::string session = browser.open(url);
    ASSERT_FALSE(session.empty()) << "no DevTools session";
    EXPECT_TRUE(browser.waitUntil(session,
                                  "document.querySelectorAll('#requests tbody tr').length "
                                  "=== 10"))
        << browser.evaluate(session, textOf("body"));
    EXPECT_TRUE(browser.waitUntil(session, contains("#live", "all 64 event streams")))
        << "the page does not say why its stream was refused: "
        << browser.evaluate(session, textOf("#live"));
    httplib::Client console("127.0.0.1", port);
    console.set_read_timeout(5);
    auto state = console.Get("/api/state");
    ASSERT_TRUE(state) << httplib::to_string(state.error());
    EXPECT_EQ(200, state->status);
}

}  // namespace
