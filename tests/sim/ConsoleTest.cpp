// The console's JSON state, its event stream and its fault editing, against
// a running sandbox.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "SimTestSupport.h"
#include "console/ConsoleServer.h"
#include "console/ConsoleToken.h"
#include "console/EventFeed.h"
#include "faults/FaultInjector.h"
#include "sandbox/Sandbox.h"
#include "support/OpenStreams.h"

namespace {

using nlohmann::json;

constexpr char kSid[] = "AC1";
constexpr char kToken[] = "console-test-token";
// The wrong tokens tried below are this text one character short and one character too long, so a
// check that compared only the common part would let them through and fail the tests.
constexpr char kConsoleToken[] = "let-me-change-faults";
// The appId has to be one that start() registers. The two data texts are not ASCII, so the tests
// that read them back also check that UTF-8 survives the way through the record and the JSON.
constexpr char kSmsBody[] =
    "<?xml version='1.0' encoding='utf-8'?><TemplateSMS><to>13800000000</to>"
    "<templateId>1</templateId><appId>APP1</appId><datas><data>验证码</data><data>5分钟</data>"
    "</datas></TemplateSMS>";

// Nothing runs until a test calls start(), because each test picks its own console token and
// record bound. The helpers use m_sandbox and m_console, which are null before that.
class ConsoleTest : public ::testing::Test {
protected:
    // An empty consoleToken gives a console that can be read but not changed. No port is set here,
    // so the helpers take the one in use from consoleUrl(). A test may call this again for a
    // second sandbox with other settings.
    void start(const std::string &consoleToken, size_t keep = quilvo_sim::kDefaultKeep) {
        quilvo_sim::Options options;
        options.accounts.push_back({kSid, kToken});
        options.appIds = {"APP1"};
        options.tls = false;
        options.keep = keep;
        quilvo_sim::SandboxSettings settings;
        settings.console.enabled = true;
        settings.console.token = consoleToken;
        m_sandbox = std::make_unique<quilvo_sim::Sandbox>(options, settings);
        ASSERT_TRUE(m_sandbox->start()) << m_sandbox->error();
        ASSERT_EQ(0u, m_sandbox->consoleUrl().find("http://127.0.0.1:"));
        m_console = std::make_unique<httplib::Client>(consoleBase());
        // Five seconds without a byte end a read, so a console that hangs fails the test instead
        // of blocking it.
        m_console->set_read_timeout(5);
    }

    // "http://127.0.0.1:PORT", as httplib::Client takes it.
    std::string consoleBase() const {
        // The URL ends in a slash, which is cut off here: the paths given to the client bring
        // their own.
        std::string url = m_sandbox->consoleUrl();
        return url.substr(0, url.size() - 1);
    }

    int consolePort() const {
        return std::stoi(consoleBase().substr(consoleBase().rfind(':') + 1));
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. Without a
    // reply it returns null JSON; a status other than 200 is reported as a failure, but the body
    // is still parsed.
    json getJson(const std::string &path) {
        auto res = m_console->Get(path.c_str());
        EXPECT_TRUE(res) << httplib::to_string(res.error());
        if (!res) return json();
        EXPECT_EQ(200, res->status) << res->body;
        return json::parse(res->body);
    }

    // An empty token sends no token header at all. The status is left to the caller, since many
    // tests expect a refusal.
    httplib::Result putFaults(const std::string &plan, const std::string &token) {
        httplib::Headers headers;
        if (!token.empty()) headers.emplace(quilvo_sim::kConsoleTokenHeader, token);
        return m_console->Put("/api/faults", headers, plan, "application/json");
    }

    // Goes to the simulator, not to the console, and leaves a request record there, which the
    // tests count and number. The result is false when no whole reply arrived, as under a reset or
    // cut fault.
    httplib::Result accountQuery() {
        return sim_test::sendSigned(m_sandbox->server(), kSid, kToken, "AccountInfo");
    }

    // Declared before the client and so destroyed after it: the client closes its connection while
    // the console is still there.
    std::unique_ptr<quilvo_sim::Sandbox> m_sandbox;
    std::unique_ptr<httplib::Client> m_console;
};

// Two requests of different operations check order, masking and fields; a third, wrongly signed,
// then gives the filters something to tell apart.
TEST_F(ConsoleTest, StateListsRequestsNewestFirstWithSecretsMasked) {
    start("");
    ASSERT_TRUE(accountQuery());
    auto sms = sim_test::sendSigned(m_sandbox->server(), kSid, kToken, "SMS/TemplateSMS", kSmsBody);
    ASSERT_TRUE(sms);

    json state = getJson("/api/state");
    ASSERT_EQ(2u, state["requests"].size());
    const json &newest = state["requests"][0];
    // Ids count from 0 in the order of recording, so the account query is 0 and the SMS is 1.
    EXPECT_EQ(1, newest["id"]);
    EXPECT_EQ("SMS/TemplateSMS", newest["operation"]);
    EXPECT_EQ(kSid, newest["account"]);
    EXPECT_EQ("POST", newest["method"]);
    EXPECT_NE(std::string::npos, newest["body"].get<std::string>().find("<data>验证码</data>"));
    EXPECT_GE(newest["latencyMs"].get<double>(), 0.0);
    EXPECT_GT(newest["timeMs"].get<long long>(), 0);

    const json &oldest = state["requests"][1];
    EXPECT_EQ("AccountInfo", oldest["operation"]);
    EXPECT_EQ("000000", oldest["statusCode"]);
    EXPECT_EQ(200, oldest["httpStatus"]);
    EXPECT_EQ("***", oldest["headers"]["Authorization"]);
    std::string target = oldest["target"];
    // "sig=***" is 7 characters long, so finding it at size - 7 means that it ends the target and
    // that no part of the real signature follows the stars.
    EXPECT_EQ(target.size() - 7, target.find("sig=***")) << target;
    // Searching the dump of the whole state catches the token in any field, including ones that no
    // line here names.
    EXPECT_EQ(std::string::npos, state.dump().find(kToken));
    EXPECT_FALSE(state["writable"].get<bool>());
    for (const char *section : {"messages", "calls", "subAccounts", "billRecords", "callbacks"}) {
        EXPECT_TRUE(state[section].is_array()) << section;
    }

    // A wrong signature still gets a reply, so the call itself succeeds. The refusal is the status
    // code 111104 inside that reply.
    ASSERT_TRUE(sim_test::sendSigned(m_sandbox->server(), kSid, "wrong-token", "AccountInfo"));
    // Of the three requests, two are account queries, one accepted and one refused, and two were
    // answered 000000, the query and the SMS. Given together, both filters must hold, which leaves
    // one row, or none for the SMS with 111104.
    EXPECT_EQ(2u, getJson("/api/state?operation=AccountInfo")["requests"].size());
    EXPECT_EQ(2u, getJson("/api/state?code=000000")["requests"].size());
    json refused = getJson("/api/state?operation=AccountInfo&code=111104");
    ASSERT_EQ(1u, refused["requests"].size());
    EXPECT_EQ(1u, refused["totals"]["requests"]);
    EXPECT_EQ("签名验证失败", refused["requests"][0]["statusMsg"]) << "a failed row says why";
    EXPECT_EQ(0u, getJson("/api/state?operation=SMS/TemplateSMS&code=111104")["requests"].size());
}

// Six requests get the ids 0 to 5, and the last of them is the refused one. The pages below are
// traced from that.
TEST_F(ConsoleTest, StateComesInPagesNewestFirst) {
    start("");
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(accountQuery());
    ASSERT_TRUE(sim_test::sendSigned(m_sandbox->server(), kSid, "wrong-token", "AccountInfo"));

    auto ids = [](const json &list) {
        std::vector<int> out;
        for (const auto &entry : list) out.push_back(entry["id"]);
        return out;
    };
    json first = getJson("/api/state?limit=2");
    EXPECT_EQ((std::vector<int>{5, 4}), ids(first["requests"]));
    // The total counts every match, not just the two rows on the page, and "codes" lists each code
    // once however many requests had it.
    EXPECT_EQ(6u, first["totals"]["requests"]);
    EXPECT_EQ((std::vector<std::string>{"000000", "111104"}), first["codes"]);
    // The id given as "before" is itself left out, so passing the last id of one page (4) gives
    // the next page (3, 2) with no row repeated.
    json older = getJson("/api/state?list=requests&limit=2&before=4");
    EXPECT_EQ((std::vector<int>{3, 2}), ids(older["requests"]));
    EXPECT_FALSE(older.contains("messages")) << "one list asked for, one list given";
    EXPECT_EQ((std::vector<int>{1, 0}),
              ids(getJson("/api/state?list=requests&before=2")["requests"]));
    // Filter, cursor and limit work together: id 5 was refused, ids 0 to 4 match the code, and the
    // newest three of those are 4, 3 and 2. The total is still 5, as the limit does not lower it.
    json filtered = getJson("/api/state?list=requests&code=000000&before=5&limit=3");
    EXPECT_EQ((std::vector<int>{4, 3, 2}), ids(filtered["requests"]));
    EXPECT_EQ(5u, filtered["totals"]["requests"]);

    // A limit of 1000 is accepted in the next test, so 1001 is the first one too large. Values out
    // of range are refused with an error and not quietly moved into range.
    for (const char *bad : {"limit=0", "limit=1001", "limit=x", "before=-1", "list=faults"}) {
        auto res = m_console->Get(("/api/state?" + std::string(bad)).c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(400, res->status) << bad;
        EXPECT_NE(std::string::npos, res->body.find("error")) << bad;
    }
}

// Fifty messages get the ids 0 to 49. With 20 kept, the oldest one left is 50 - 20 = 30. The bound
// holds for requests and messages alike, and the totals count what is kept, not what was ever
// received.
TEST_F(ConsoleTest, KeepsTheNewestNRecordsOnly) {
    const size_t keep = 20;
    start("", keep);
    const std::string smsBody(kSmsBody);
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(
            sim_test::sendSigned(m_sandbox->server(), kSid, kToken, "SMS/TemplateSMS", smsBody));
    }
    EXPECT_EQ(keep, m_sandbox->server().requests().size());
    EXPECT_EQ(keep, m_sandbox->server().messages().size());
    EXPECT_EQ(49u, m_sandbox->server().requests().back().id);
    EXPECT_EQ(30u, m_sandbox->server().requests().front().id) << "the oldest ones went";
    json state = getJson("/api/state?limit=1000");
    EXPECT_EQ(keep, state["requests"].size());
    EXPECT_EQ(keep, state["totals"]["messages"]);
    EXPECT_EQ(49, state["requests"][0]["id"]);
    EXPECT_EQ(keep, state["server"]["keep"]);
}

// Four requests are made in turn: an unknown path, a normal query, one whose connection is reset
// and one whose reply is cut. Each record has to show what the client really got, even where that
// differs from what the operation answered.
TEST_F(ConsoleTest, RecordsWhatTheClientSentAndGot) {
    start("");
    ASSERT_TRUE(sim_test::clientFor(m_sandbox->server())->Get("/<script>alert(1)</script>"));
    ASSERT_TRUE(accountQuery());
    quilvo_sim::FaultPlan plan;
    plan.rules.push_back({"AccountInfo", quilvo_sim::FaultKind::kReset, 1.0, "", 0});
    m_sandbox->faults().setPlan(plan);
    EXPECT_FALSE(accountQuery()) << "the connection was reset";
    plan.rules = {{"AccountInfo", quilvo_sim::FaultKind::kCut, 1.0, "", 10}};
    m_sandbox->faults().setPlan(plan);
    EXPECT_FALSE(accountQuery()) << "the reply was cut";
    // The faults are taken away again, so nothing sent later is hit by them.
    m_sandbox->faults().setPlan({});

    // A reset or cut client is done before its request is recorded.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // If the time runs out, the loop just ends and the count checked below reports what is
    // missing.
    while (m_sandbox->server().requests().size() < 4 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    json state = getJson("/api/state");
    ASSERT_EQ(4u, state["requests"].size());
    // The two faulted queries are looked up by their fault, so the order in which they were
    // recorded does not matter. The other two are read by position: newest first puts the normal
    // query at 2 and the unknown path at 3.
    std::map<std::string, json> byFault;
    for (const auto &entry : state["requests"]) byFault[entry["fault"]] = entry;
    // "code" is the outcome as the client saw it, here "cut", while "statusCode" keeps the answer
    // the operation had ready before the reply was cut short.
    EXPECT_EQ("cut", byFault["cut=10"]["code"]);
    EXPECT_EQ("000000", byFault["cut=10"]["statusCode"]) << "what the operation answered";
    EXPECT_EQ("reset", byFault["reset"]["code"]);
    EXPECT_EQ("000000", state["requests"][2]["code"]);
    EXPECT_EQ("404", state["requests"][3]["code"]);
    EXPECT_EQ(1u, getJson("/api/state?code=reset")["requests"].size());
    // httplib's server adds these four to the headers of a request it receives. They were never on
    // the wire, so the record must leave them out while keeping real ones such as Host.
    for (const char *own : {"LOCAL_ADDR", "LOCAL_PORT", "REMOTE_ADDR", "REMOTE_PORT"}) {
        EXPECT_FALSE(state["requests"][2]["headers"].contains(own)) << own;
    }
    EXPECT_TRUE(state["requests"][2]["headers"].contains("Host"));
    // The operations are offered as filter choices, and the text of an unknown path must not
    // become one of them.
    for (const auto &operation : state["operations"]) {
        EXPECT_EQ(std::string::npos, operation.get<std::string>().find("script")) << operation;
    }
}

// The limit is 64 KiB for the simulator and the console alike. httplib has a lower one of its own
// for form bodies, 8 KiB by default, so 20 KiB sent as a form shows that the servers' limit is the
// one in force.
TEST_F(ConsoleTest, BothServersReadBodiesUpToOneLimitWhateverTheirType) {
    start(kConsoleToken);
    auto client = sim_test::clientFor(m_sandbox->server());
    const std::string path = "/2013-12-26/Accounts/" + std::string(kSid) + "/SMS/TemplateSMS";
    for (const char *type : {"application/xml", "application/x-www-form-urlencoded"}) {
        auto within = client->Post(path.c_str(), std::string(20 * 1024, 'a'), type);
        ASSERT_TRUE(within) << type;
        EXPECT_EQ(200, within->status) << type << ": answered by the simulator, not refused";
        // One byte more than 64 KiB, the smallest body that must be refused.
        auto over = client->Post(path.c_str(), std::string(64 * 1024 + 1, 'a'), type);
        ASSERT_TRUE(over) << type;
        EXPECT_EQ(413, over->status) << type;
    }
    EXPECT_EQ(413, getJson("/api/state")["requests"][0]["httpStatus"]) << "refusals show too";

    // A fault plan padded past 8 KiB is still a plan.
    std::string plan = R"({"rules": [)" + std::string(10 * 1024, ' ') + "]}";
    for (const char *type : {"application/json", "application/x-www-form-urlencoded"}) {
        auto res = m_console->Put("/api/faults", {{quilvo_sim::kConsoleTokenHeader, kConsoleToken}},
                                  plan, type);
        ASSERT_TRUE(res);
        EXPECT_EQ(200, res->status) << type << ": " << res->body;
    }
    // Spaces alone are no plan either, so a 413 here, and not a 400, shows that the size is judged
    // before the content.
    auto over = m_console->Put("/api/faults", {{quilvo_sim::kConsoleTokenHeader, kConsoleToken}},
                               std::string(64 * 1024 + 1, ' '), "application/json");
    ASSERT_TRUE(over);
    EXPECT_EQ(413, over->status);
}

// The inner text goes in as it is, without escaping, so callers pass finished XML elements.
std::string body(const std::string &root, const std::string &inner) {
    return "<?xml version='1.0' encoding='utf-8'?><" + root + ">" + inner + "</" + root + ">";
}

// Sends one of each kind of operation that hands over or returns something secret, then checks the
// lists field by field and searches the whole state for the secrets themselves.
TEST_F(ConsoleTest, StateShowsWhatWasAcceptedWithoutItsSecrets) {
    start("");
    ASSERT_TRUE(
        sim_test::sendSigned(m_sandbox->server(), kSid, kToken, "SMS/TemplateSMS", kSmsBody));
    ASSERT_TRUE(
        sim_test::sendSigned(m_sandbox->server(), kSid, kToken, "Calls/VoiceVerify",
                             body("VoiceVerify",
                                  "<to>13900000000</to><playTimes>2</playTimes><appId>APP1</appId>"
                                  "<verifyCode>864209</verifyCode><displayNum>400</displayNum>")));
    ASSERT_TRUE(
        sim_test::sendSigned(m_sandbox->server(), kSid, kToken, "Calls/LandingCalls",
                             body("LandingCall",
                                  "<to>13700000000</to><playTimes>1</playTimes><appId>APP1</appId>"
                                  "<mediaTxt>您好</mediaTxt><userData>u-1</userData>")));
    auto created = sim_test::sendSigned(
        m_sandbox->server(), kSid, kToken, "SubAccounts",
        body("SubAccount", "<friendlyName>小王</friendlyName><appId>APP1</appId>"));
    ASSERT_TRUE(created);
    auto bill = sim_test::sendSigned(m_sandbox->server(), kSid, kToken, "BillRecords",
                                     body("BillRecords",
                                          "<appId>APP1</appId><date>20240229</date>"
                                          "<keywords>k</keywords>"));
    ASSERT_TRUE(bill);
    // Read from the reply the client received, which carries the real token. Only the console's
    // view of that reply is masked.
    const std::string billToken = sim_test::replyText(bill->body, "token");
    ASSERT_FALSE(billToken.empty()) << bill->body;

    json state = getJson("/api/state");
    ASSERT_EQ(1u, state["messages"].size());
    EXPECT_EQ((std::vector<std::string>{"验证码", "5分钟"}), state["messages"][0]["datas"]);
    EXPECT_EQ("13800000000", state["messages"][0]["to"]);
    EXPECT_EQ("1", state["messages"][0]["templateId"]);

    ASSERT_EQ(2u, state["calls"].size());
    // The landing call was sent after the voice verification, so it is first in the list and the
    // other call is second.
    const json &landing = state["calls"][0];
    EXPECT_EQ("Calls/LandingCalls", landing["operation"]);
    EXPECT_EQ("您好", landing["settings"]["mediaTxt"]);
    EXPECT_EQ("u-1", landing["settings"]["userData"]);
    EXPECT_EQ("***", state["calls"][1]["verifyCode"]);
    EXPECT_EQ("400", state["calls"][1]["settings"]["displayNum"]);

    ASSERT_EQ(1u, state["subAccounts"].size());
    EXPECT_EQ("小王", state["subAccounts"][0]["friendlyName"]);
    EXPECT_EQ("APP1", state["subAccounts"][0]["appId"]);
    ASSERT_EQ(1u, state["billRecords"].size());
    EXPECT_EQ("20240229", state["billRecords"][0]["date"]);
    EXPECT_NE(std::string::npos,
              state["billRecords"][0]["downUrl"].get<std::string>().find("bills-20240229.zip"));

    // Neither the verification code nor a token the platform handed out shows anywhere.
    const std::string text = state.dump();
    // The code was sent in a request body, and the state shows request bodies too, so it has to be
    // masked there as well as in the call's own verifyCode field.
    EXPECT_EQ(std::string::npos, text.find("864209"));
    EXPECT_EQ(std::string::npos, text.find(billToken));
    // The server's own records keep the real values, which is where the test gets them to search
    // for.
    EXPECT_EQ(std::string::npos, text.find(m_sandbox->server().subAccounts()[0].subToken));
    EXPECT_EQ(std::string::npos, text.find(m_sandbox->server().subAccounts()[0].voipPwd));
    // Only the value is replaced: the element stays, so a reader can still see that the reply
    // contained one.
    EXPECT_NE(std::string::npos, text.find("<subToken>***</subToken>")) << "the reply, masked";
}

// Collects one event stream on a thread of its own until `kind` arrived.
class StreamReader {
public:
    // The thread takes copies of the texts, because the arguments are often temporaries that are
    // gone before it first runs.
    StreamReader(const std::string &base, const std::string &path, const std::string &kind)
        : m_thread([this, base, path, kind] { read(base, path, kind); }) {}
    // Destroying a std::thread that was not joined ends the program. A test that stops at a failed
    // ASSERT never reaches event(), so the join has to happen here too.
    ~StreamReader() {
        if (m_thread.joinable()) m_thread.join();
    }
    // Tests wait for this before they cause an event, so that the stream is already open when the
    // event happens. It polls m_connected, the one member that is atomic and so may be read while
    // the thread still runs.
    bool waitConnected() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_connected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return m_connected;
    }
    // The data of the first event of the kind; null when none came in time.
    json event() {
        // The join makes the plain members written by the thread readable here without a lock, so
        // text() too is for use after this call. A second call would join a finished thread, which
        // throws, so call it once per reader.
        m_thread.join();
        size_t at = m_text.find("event: " + m_kind + "\n");
        if (!m_done || at == std::string::npos) return json();
        // Skips the 6 characters of "data: " and reads to the end of that line. This relies on the
        // data line coming after the event line and on the JSON being on one line.
        size_t data = m_text.find("data: ", at) + 6;
        return json::parse(m_text.substr(data, m_text.find('\n', data) - data));
    }
    const std::string &text() const { return m_text; }

private:
    void read(const std::string &base, const std::string &path, const std::string &kind) {
        m_kind = kind;
        httplib::Client stream(base);
        // Bounds a silent stream. The deadline below is looked at only when bytes arrive, so alone
        // it could not end the wait.
        stream.set_read_timeout(10);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A chunk can end in the middle of an event, so each call adds to the text and searches
        // all of it again.
        stream.Get(path.c_str(), [&](const char *data, size_t length) {
            m_text.append(data, length);
            m_connected = m_text.find(": connected\n") != std::string::npos;
            size_t at = m_text.find("event: " + kind + "\n");
            // An event ends with a blank line. Stopping at the event line alone could leave its
            // data missing or half received.
            m_done = at != std::string::npos && m_text.find("\n\n", at) != std::string::npos;
            // Returning false makes httplib stop the transfer, which Get() then reports as an
            // error even though the event came. That is why its result is not used and m_done
            // tells success.
            return !m_done && std::chrono::steady_clock::now() < deadline;
        });
    }

    std::string m_kind, m_text;
    std::atomic<bool> m_connected{false};
    bool m_done = false;
    // Must stay the last member: members are built in the order of declaration, and the thread
    // uses the others as soon as it starts.
    std::thread m_thread;
};

TEST_F(ConsoleTest, EventStreamTellsOfEachRequestAsItHappens) {
    start("");
    StreamReader live(consoleBase(), "/api/events", "request");
    ASSERT_TRUE(live.waitConnected());
    ASSERT_TRUE(accountQuery());
    json event = live.event();
    ASSERT_FALSE(event.is_null()) << live.text();
    EXPECT_EQ("AccountInfo", event["operation"]);
    EXPECT_EQ("***", event["headers"]["Authorization"]);
    // Events are numbered from 1 and requests from 0, so the first event, with id 1, carries the
    // request with id 0.
    EXPECT_NE(std::string::npos, live.text().find("id: 1\n"));

    // A script that read the state resumes from its lastEventId without a gap.
    StreamReader replay(consoleBase(), "/api/events?after=0", "request");
    EXPECT_EQ("AccountInfo", replay.event()["operation"]);
    // Batched, the same events come as one array per moment, in order.
    ASSERT_TRUE(accountQuery());
    StreamReader batched(consoleBase(), "/api/events?after=0&batch=1", "batch");
    json batch = batched.event();
    ASSERT_TRUE(batch.is_array()) << batched.text();
    ASSERT_EQ(2u, batch.size()) << batched.text();
    EXPECT_EQ("request", batch[0]["kind"]);
    // Two different numbers: the first is the event's own id, 1, and the next line reads the id of
    // the request in the second event, which is also 1 because requests start at 0.
    EXPECT_EQ(1, batch[0]["id"]);
    EXPECT_EQ(1, batch[1]["data"]["id"]);
    EXPECT_NE(std::string::npos, batched.text().find("id: 2\n")) << "the batch's id is its last";
}

// Like body(), this puts its arguments in without escaping, so they must not contain markup
// characters.
std::string smsBody(const std::string &to, const std::string &templateId, const std::string &data) {
    return "<?xml version='1.0' encoding='utf-8'?><TemplateSMS><to>" + to + "</to><templateId>" +
           templateId + "</templateId><appId>APP1</appId><datas><data>" + data +
           "</data></datas></TemplateSMS>";
}

// A team finds an entry by what it shows, goes from a message to its
// request by the message's id, and a misspelt filter is an error, not all.
TEST_F(ConsoleTest, SearchesWhatEntriesShowAndFiltersEachList) {
    start("");
    const quilvo_sim::Server &server = m_sandbox->server();
    ASSERT_TRUE(sim_test::sendSigned(server, kSid, kToken, "SMS/TemplateSMS",
                                     smsBody("13800000000", "1", "验证码 1234")));
    ASSERT_TRUE(sim_test::sendSigned(server, kSid, kToken, "SMS/TemplateSMS",
                                     smsBody("13900000001", "1", "Hello team")));
    ASSERT_TRUE(accountQuery());
    std::string sid = server.messages()[0].smsMessageSid;
    std::string authorization = server.requests()[0].headers.at("Authorization");

    // The requests are SMS, SMS and account query, with the ids 0 to 2, and the messages have ids
    // 0 and 1. A filter narrows only the lists that have its field: templateId=2 empties the
    // messages but leaves all 3 requests, and operation leaves both messages. An id applies to
    // both lists, each with its own numbering.
    struct Case {
        const char *query;
        size_t requests, messages;
    } cases[] = {
        {"q=%E9%AA%8C%E8%AF%81%E7%A0%81", 1, 1},  // 验证码
        {"q=13900000001", 1, 1},
        {"q=hello%20TEAM", 1, 1},
        {"q=nothing-like-it", 0, 0},
        {"templateId=2", 3, 0},
        {"operation=AccountInfo", 1, 2},
        {"id=1", 1, 1},
    };
    for (const Case &c : cases) {
        json state = getJson(std::string("/api/state?") + c.query);
        EXPECT_EQ(c.requests, state["requests"].size()) << c.query;
        EXPECT_EQ(c.requests, state["totals"]["requests"]) << c.query;
        EXPECT_EQ(c.messages, state["messages"].size()) << c.query;
    }
    // The message's id is in the reply that the simulator gave, and the search covers the reply
    // text, so it leads back to the one request that made the message.
    json linked = getJson("/api/state?list=requests&q=" + sid);
    ASSERT_EQ(1u, linked["requests"].size()) << "the message's id finds its request";
    EXPECT_NE(std::string::npos, linked["requests"][0]["reply"].get<std::string>().find(sid));
    // The real header value comes from the server's record. If a search for it matched, the count
    // alone would confirm a value that the page shows as stars.
    EXPECT_EQ(0u, getJson("/api/state?list=requests&q=" + authorization)["totals"]["requests"])
        << "a search finds what the page masks";

    auto unknown = m_console->Get("/api/state?limt=5&list=requests&sort=up");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(400, unknown->status);
    // All unknown names are reported in one error, and the valid "list" is not among them.
    EXPECT_EQ("unknown parameter: limt, sort", json::parse(unknown->body)["error"]);
}

// The name team-N belongs to the sub-account with id N, so the first page of two is 4 and 3, and
// the page before 3 starts at team-2.
TEST_F(ConsoleTest, SubAccountsComeInPagesLikeTheOtherLists) {
    start("");
    for (int i = 0; i < 5; ++i) {
        std::string body =
            "<?xml version='1.0' encoding='utf-8'?><SubAccount><appId>APP1</appId>"
            "<friendlyName>team-" +
            std::to_string(i) + "</friendlyName></SubAccount>";
        ASSERT_TRUE(sim_test::sendSigned(m_sandbox->server(), kSid, kToken, "SubAccounts", body));
    }
    json first = getJson("/api/state?list=subAccounts&limit=2");
    ASSERT_EQ(2u, first["subAccounts"].size());
    EXPECT_EQ(5u, first["totals"]["subAccounts"]);
    EXPECT_EQ("team-4", first["subAccounts"][0]["friendlyName"]);
    std::string before = std::to_string(first["subAccounts"][1]["id"].get<int>());
    json next = getJson("/api/state?list=subAccounts&limit=2&before=" + before);
    ASSERT_EQ(2u, next["subAccounts"].size());
    EXPECT_EQ("team-2", next["subAccounts"][0]["friendlyName"]);
    json found = getJson("/api/state?list=subAccounts&q=TEAM-1");
    ASSERT_EQ(1u, found["subAccounts"].size());
    EXPECT_EQ(1, found["subAccounts"][0]["id"]);
    // With no list named, the limit applies to every list in the state, sub-accounts included.
    EXPECT_EQ(2u, getJson("/api/state?limit=2")["subAccounts"].size());
}

// The first attempt carries no token, and the message is still counted afterwards, so a refused
// clear must change nothing.
TEST_F(ConsoleTest, ClearingTheRecordsNeedsTheTokenAndTellsEveryReader) {
    start(kConsoleToken);
    ASSERT_TRUE(
        sim_test::sendSigned(m_sandbox->server(), kSid, kToken, "SMS/TemplateSMS", kSmsBody));
    auto refused = m_console->Delete("/api/records");
    ASSERT_TRUE(refused);
    EXPECT_EQ(403, refused->status);
    EXPECT_EQ(1u, getJson("/api/state")["totals"]["messages"]);

    // Opened before the clear, so the reader is one that already has the page open when the
    // records go.
    StreamReader feed(consoleBase(), "/api/events", "cleared");
    ASSERT_TRUE(feed.waitConnected());
    auto cleared =
        m_console->Delete("/api/records", {{quilvo_sim::kConsoleTokenHeader, kConsoleToken}});
    ASSERT_TRUE(cleared);
    EXPECT_EQ(200, cleared->status) << cleared->body;
    EXPECT_FALSE(feed.event().is_null()) << feed.text();
    json state = getJson("/api/state");
    EXPECT_EQ(0u, state["totals"]["requests"]);
    EXPECT_EQ(0u, state["totals"]["messages"]);
    ASSERT_TRUE(accountQuery());
    // The SMS had id 0. The next request gets 1 and not 0 again, so an id that a reader still
    // holds cannot come to mean another record.
    EXPECT_EQ(1, getJson("/api/state")["requests"][0]["id"]) << "ids go on after a clear";
}

TEST_F(ConsoleTest, RefusingConnectionsNeedsTheTokenAndAcceptsAgainOnTheSamePort) {
    start(kConsoleToken);
    // Noted before the refusal, to show at the end that the simulator came back on the same port.
    const int port = m_sandbox->server().port();
    struct Case {
        const char *name;
        const char *token;
        const char *body;
        int status;
    };
    // Accepted are whole seconds from 1 up to an hour, as a number inside a JSON object: 0, 3601,
    // the text "1" and a bare 1 are all turned down. Cases without the right token get 403.
    const Case cases[] = {
        {"no token", "", R"({"seconds": 1})", 403},
        {"wrong token", "let-me-change-fault", R"({"seconds": 1})", 403},
        {"no seconds", kConsoleToken, R"({})", 400},
        {"zero", kConsoleToken, R"({"seconds": 0})", 400},
        {"past an hour", kConsoleToken, R"({"seconds": 3601})", 400},
        {"a text", kConsoleToken, R"({"seconds": "1"})", 400},
        {"not JSON", kConsoleToken, "1", 400},
    };
    for (const Case &c : cases) {
        httplib::Headers headers;
        if (*c.token) headers.emplace(quilvo_sim::kConsoleTokenHeader, c.token);
        auto res = m_console->Post("/api/refuse", headers, c.body, "application/json");
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(c.status, res->status) << c.name << ": " << res->body;
        // Checked after each case, because a request that is turned down must not have closed the
        // port first.
        EXPECT_TRUE(accountQuery()) << c.name << ": the simulator still accepts";
    }

    const httplib::Headers withToken = {{quilvo_sim::kConsoleTokenHeader, kConsoleToken}};
    StreamReader feed(consoleBase(), "/api/events", "refusing");
    ASSERT_TRUE(feed.waitConnected());
    auto refusing =
        m_console->Post("/api/refuse", withToken, R"({"seconds": 1})", "application/json");
    ASSERT_TRUE(refusing);
    ASSERT_EQ(200, refusing->status) << refusing->body;
    EXPECT_EQ(1, json::parse(refusing->body)["refusingSeconds"]);
    EXPECT_FALSE(feed.event().is_null()) << feed.text();
    // Sent while the first second is still running. The answer is a conflict, so the two periods
    // are neither added together nor started afresh.
    auto again = m_console->Post("/api/refuse", withToken, R"({"seconds": 1})", "application/json");
    ASSERT_TRUE(again);
    EXPECT_EQ(409, again->status) << "one refusal at a time";

    auto meanwhile = accountQuery();
    ASSERT_FALSE(meanwhile);
    // The connection itself fails, unlike a reset or cut fault, where the client gets through
    // first.
    EXPECT_EQ(httplib::Error::Connection, meanwhile.error());
    bool back = false;
    // Allows 100 tries of 100 ms, about 10 s in all, for a refusal that lasts 1 s, so a slow
    // machine does not fail the test.
    for (int i = 0; i < 100 && !back; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        back = static_cast<bool>(accountQuery());
    }
    EXPECT_TRUE(back) << "accepting again after the refusal";
    EXPECT_EQ(port, m_sandbox->server().port());
}

// Both kinds take a number of seconds as their value, and the simulator sends it back as
// Retry-After: 7 in the plan becomes "7" in the header.
TEST_F(ConsoleTest, RetryAfterKindsPassThePlanCheckAndAnswerWithTheirStatus) {
    start(kConsoleToken);
    struct Case {
        const char *kind;
        int status;
    };
    for (const Case c : {Case{"429", 429}, Case{"503-retry", 503}}) {
        const std::string plan =
            std::string(R"({"rules": [{"operation": "AccountInfo", "kind": ")") + c.kind +
            R"(", "value": 7}]})";
        auto put = putFaults(plan, kConsoleToken);
        ASSERT_TRUE(put);
        ASSERT_EQ(200, put->status) << c.kind << ": " << put->body;
        // Reads the plan back from the console, to see that the kind keeps its name on the way in
        // and out.
        EXPECT_EQ(c.kind, getJson("/api/faults")["rules"][0]["kind"]);
        auto answer = accountQuery();
        ASSERT_TRUE(answer) << c.kind;
        EXPECT_EQ(c.status, answer->status) << c.kind;
        EXPECT_EQ("7", answer->get_header_value("Retry-After")) << c.kind;

        const std::string badValue =
            std::string(R"({"rules": [{"kind": ")") + c.kind + R"(", "value": "soon"}]})";
        auto misshapen = putFaults(badValue, kConsoleToken);
        ASSERT_TRUE(misshapen);
        EXPECT_EQ(400, misshapen->status) << c.kind;
        // The error names the rule by its place and the field, so someone editing a long plan can
        // find the mistake.
        EXPECT_NE(std::string::npos, misshapen->body.find("rules[0].value")) << misshapen->body;
        const std::string tooLong =
            std::string(R"({"rules": [{"kind": ")") + c.kind + R"(", "value": 3601}]})";
        auto outOfRange = putFaults(tooLong, kConsoleToken);
        ASSERT_TRUE(outOfRange);
        EXPECT_EQ(400, outOfRange->status) << c.kind << ": " << outOfRange->body;
    }
}

// Goes through two sandboxes. The first has no token set and so refuses every change, even one
// that brings a token; the second has one and accepts exactly that text.
TEST_F(ConsoleTest, ReadOnlyWithoutATokenAndOnlyTheRightTokenChangesFaults) {
    start("");
    const std::string plan =
        R"({"rules": [{"operation": "AccountInfo", "kind": "code", "value": "160038"}]})";
    auto refused = putFaults(plan, kConsoleToken);
    ASSERT_TRUE(refused);
    EXPECT_EQ(403, refused->status);
    EXPECT_TRUE(getJson("/api/faults")["rules"].empty());

    // Takes the first sandbox down completely before start() builds the second. m_console still
    // points at the old address until start() replaces it.
    m_sandbox.reset();
    start(kConsoleToken);
    EXPECT_TRUE(getJson("/api/state")["writable"].get<bool>());
    for (const char *wrong : {"", "let-me-change-fault", "let-me-change-faults!"}) {
        auto res = putFaults(plan, wrong);
        ASSERT_TRUE(res);
        EXPECT_EQ(403, res->status) << wrong;
    }
    auto bad = putFaults(R"({"rules": [{"kind": "status", "value": 200}]})", kConsoleToken);
    ASSERT_TRUE(bad);
    EXPECT_EQ(400, bad->status);
    EXPECT_NE(std::string::npos, bad->body.find("not 200")) << bad->body;
    // The kind is a number where a text belongs. The plan must be turned down with a 400 that
    // names the field, not end the request without a reply.
    auto misshapen = putFaults(R"({"rules":[{"kind":5}]})", kConsoleToken);
    ASSERT_TRUE(misshapen) << "a plan of the wrong shape got no answer";
    EXPECT_EQ(400, misshapen->status);
    EXPECT_NE(std::string::npos, misshapen->body.find("rules[0].kind")) << misshapen->body;

    auto applied = putFaults(plan, kConsoleToken);
    ASSERT_TRUE(applied);
    EXPECT_EQ(200, applied->status) << applied->body;
    auto failed = accountQuery();
    ASSERT_TRUE(failed);
    // The query itself gets an HTTP reply; the fault is the status code in its body, so the client
    // sees a refused operation and not a broken connection.
    EXPECT_NE(std::string::npos, failed->body.find("<statusCode>160038</statusCode>"));
    json state = getJson("/api/state");
    // The record joins kind and value as "code=160038", and the plan in the state keeps the value
    // as a text.
    EXPECT_EQ("code=160038", state["requests"][0]["fault"]);
    EXPECT_EQ("160038", state["faults"]["rules"][0]["value"]);
}

TEST_F(ConsoleTest, ServesItsPageWithAStrictPolicyAndRefusesForeignHosts) {
    start("");
    auto page = m_console->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(200, page->status);
    // The policy checked next allows scripts from the console's own origin only, so the page has
    // to load its script as a file of its own.
    EXPECT_NE(std::string::npos, page->body.find("<script src=\"/console.js\""));
    EXPECT_NE(std::string::npos,
              page->get_header_value("Content-Security-Policy").find("script-src 'self'"));
    EXPECT_EQ("nosniff", page->get_header_value("X-Content-Type-Options"));
    auto script = m_console->Get("/console.js");
    ASSERT_TRUE(script);
    // The page shows text that clients sent, such as the script path in an earlier test. Setting
    // textContent shows it as plain text, whereas innerHTML would parse it as markup.
    EXPECT_NE(std::string::npos, script->body.find("textContent"));
    EXPECT_EQ(std::string::npos, script->body.find("innerHTML"));

    // The connection comes from this machine, yet the name in Host is not one of the console's. A
    // browser sends such a Host when a foreign name resolves to the loopback address, so the name
    // has to be checked and not just the address.
    auto rebound = m_console->Get("/api/state", {{"Host", "attacker.example:80"}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(403, rebound->status);
    // A loopback Host first and a foreign one after: a proxy may read either.
    httplib::Headers twoHosts = {{"Host", "127.0.0.1"}, {"Host", "attacker.example"}};
    auto doubled = m_console->Get("/api/state", twoHosts);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(403, doubled->status);
    EXPECT_EQ(404, m_console->Get("/nothing")->status);
}

// One SMS causes both a message event and a request event. A reader stops at the first event of
// its kind, so each kind has a reader of its own, and both are open before the SMS goes out.
TEST_F(ConsoleTest, EventsCarryTheirEntriesSoNothingIsRefetched) {
    start("");
    StreamReader messages(consoleBase(), "/api/events", "message");
    StreamReader requests(consoleBase(), "/api/events", "request");
    ASSERT_TRUE(messages.waitConnected());
    ASSERT_TRUE(requests.waitConnected());
    ASSERT_TRUE(
        sim_test::sendSigned(m_sandbox->server(), kSid, kToken, "SMS/TemplateSMS", kSmsBody));
    json message = messages.event();
    ASSERT_FALSE(message.is_null()) << messages.text();
    EXPECT_EQ((std::vector<std::string>{"验证码", "5分钟"}), message["datas"]);
    EXPECT_EQ(0, message["id"]);
    json request = requests.event();
    EXPECT_EQ("000000", request["code"]);
    EXPECT_NE(std::string::npos, request["reply"].get<std::string>().find("smsMessageSid"));
}

// The 1005 events get the ids 1 to 1005 and the feed keeps the newest 1000, from 6 on. A reader
// that has seen up to 2 has therefore lost 3, 4 and 5. The gap event takes the id of the last one
// lost, 5, so resuming after it goes on at 6 with no second gap.
TEST(ConsoleEventFeed, AReaderFarBehindIsToldOfTheGap) {
    quilvo_sim::EventFeed feed;
    for (int i = 0; i < 1005; ++i) feed.publish("request", {{"n", i}});
    std::vector<quilvo_sim::FeedEvent> events = feed.waitAfter(2, std::chrono::milliseconds(0));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ("gap", events[0].kind);
    EXPECT_EQ(3u, events[0].data["lost"]) << "events 3, 4 and 5 are gone";
    EXPECT_EQ(5u, events[0].id);
    EXPECT_EQ(6u, events[1].id);
    EXPECT_EQ("request", feed.waitAfter(5, std::chrono::milliseconds(0))[0].kind);
}

// Fills every place for event streams, checks that one more gets a 503, then that a freed place
// can be taken again and that ordinary pages are answered beside the open streams.
TEST_F(ConsoleTest, ManyOpenStreamsLeaveThePageAnsweringAndOneMoreIsRefused) {
    start("");
    testing_support::OpenStreams streams;
    ASSERT_EQ(static_cast<int>(quilvo_sim::kMaxEventStreams),
              streams.open(consolePort(), static_cast<int>(quilvo_sim::kMaxEventStreams)));
    EXPECT_EQ(503, testing_support::OpenStreams::statusOfOneMore(consolePort()));
    // A reader that leaves frees its place soon, well before the next keep-alive.
    streams.closeOne();
    int status = 0;
    // The server may need a moment to notice that a reader has left, so the test asks again until
    // a place is free or 5 s have passed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (status != 200 && std::chrono::steady_clock::now() < deadline) {
        status = testing_support::OpenStreams::statusOfOneMore(consolePort());
    }
    EXPECT_EQ(200, status);
    for (int i = 0; i < 8; ++i) {
        // A new client each time means a new connection, which the console must serve while the
        // streams hold theirs.
        httplib::Client fresh(consoleBase());
        fresh.set_read_timeout(5);
        auto page = fresh.Get("/");
        ASSERT_TRUE(page) << httplib::to_string(page.error());
        EXPECT_EQ(200, page->status);
        auto state = fresh.Get("/api/state");
        ASSERT_TRUE(state);
        EXPECT_EQ(200, state->status);
    }
}

TEST_F(ConsoleTest, ABusyConsolePortFailsTheStartAndSaysWhy) {
    start("");
    quilvo_sim::Options options;
    options.accounts.push_back({kSid, kToken});
    options.tls = false;
    quilvo_sim::SandboxSettings settings;
    settings.console.enabled = true;
    // Only the console is given a port that is taken, so the failed start comes from the console,
    // and the error has to say so.
    settings.console.port = consolePort();
    quilvo_sim::Sandbox second(options, settings);
    EXPECT_FALSE(second.start());
    EXPECT_NE(std::string::npos, second.error().find("port already in use")) << second.error();
    EXPECT_EQ(200, m_console->Get("/api/state")->status) << "the first console still answers";
}

}  // namespace

namespace {

// Bound elsewhere than 127.0.0.1, the console still answers only its own
// names: a rebinding page's name is refused on every address.
TEST(ConsoleHostCheck, HoldsOnEveryBoundAddress) {
    // Accepted are the bound address, loopback names and the names in allowedHosts, whatever their
    // case and with or without a port: "SANDBOX.team:80" passes for "sandbox.team". "other.team"
    // is refused, so a shared ending is not enough.
    struct Case {
        const char *bound;
        const char *host;
        int status;
    } cases[] = {
        {"127.0.0.2", "127.0.0.2:1", 200},      {"127.0.0.2", "localhost", 200},
        {"127.0.0.2", "sandbox.team", 200},     {"127.0.0.2", "SANDBOX.team:80", 200},
        {"127.0.0.2", "attacker.example", 403}, {"0.0.0.0", "attacker.example", 403},
        {"0.0.0.0", "sandbox.team", 200},       {"0.0.0.0", "127.0.0.1", 200},
        {"0.0.0.0", "other.team", 403},
    };
    for (const Case &c : cases) {
        quilvo_sim::Options options;
        options.accounts.push_back({kSid, kToken});
        options.appIds = {"APP1"};
        options.tls = false;
        quilvo_sim::SandboxSettings settings;
        settings.console.enabled = true;
        settings.console.host = c.bound;
        settings.console.allowedHosts = {"sandbox.team"};
        quilvo_sim::Sandbox sandbox(options, settings);
        ASSERT_TRUE(sandbox.start()) << sandbox.error();
        std::string url = sandbox.consoleUrl();
        int port = std::stoi(url.substr(url.rfind(':') + 1));
        httplib::Client client("127.0.0.2", port);
        client.set_read_timeout(5);
        auto res = client.Get("/api/state?limit=1", {{"Host", c.host}});
        ASSERT_TRUE(res) << c.bound << " " << c.host;
        EXPECT_EQ(c.status, res->status) << c.bound << " " << c.host;
    }
}

}  // namespace
