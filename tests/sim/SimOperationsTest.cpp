/*
 * Runs the simulator inside the test process, posts request bodies to it over HTTP and checks both
 * the replies and what the server has recorded. The fixture starts a new server for each test, so
 * records and sub-accounts begin empty and can be checked by index and count. Small builders put
 * the XML bodies together, post() sends them and hands back a parsed reply, and the tests look up
 * its elements by name. Where state matters, the same facts are then read from the server object
 * and compared with the reply.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SimServer.h"
#include "SimTestSupport.h"
#include "StatusCodes.h"

namespace {

using quilvo_sim::SimStatus;
using quilvo_sim::statusInfo;

// The server is configured with this account and the requests are sent for it, so both sides must
// take the values from here.
constexpr char kSid[] = "AC1";
constexpr char kToken[] = "0123456789abcdef0123456789abcdef";
constexpr char kDecl[] = "<?xml version='1.0' encoding='utf-8'?>";

// APP2 has a template list of its own and APP1 has none. Template "1" is therefore accepted for
// APP1 but refused for APP2, which takes just "7" and "8"; several tests rest on this difference.
quilvo_sim::Options operationOptions() {
    quilvo_sim::Options options;
    options.accounts = {{kSid, kToken}};
    options.appIds = {"APP1", "APP2"};
    options.templateIds = {{"APP2", {"7", "8"}}};
    options.tls = false;
    return options;
}

// regex_match has to cover the whole text, so 31 or 33 digits fail, and so do capital letters.
bool isHex32(const std::string &text) { return std::regex_match(text, std::regex("[0-9a-f]{32}")); }

// Checks the shape alone: a month of 99 would pass.
bool isDateTime(const std::string &text) {
    return std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"));
}

// A parsed reply, with the texts of one element's children by name.
struct ParsedReply {
    // Both stay empty unless the reply gives them, except that post() puts a note into statusMsg
    // when there is no XML reply to read.
    std::string statusCode, statusMsg;
    std::string raw;
    // An XMLDocument cannot be copied, and the elements handed out by response() belong to it, so
    // they must not be used after the reply is gone.
    tinyxml2::XMLDocument doc;

    // Null when the body held no root element or was never parsed.
    const tinyxml2::XMLElement *response() const { return doc.RootElement(); }
    // Takes direct children only, and of several with the same name the last one wins. A null
    // parent gives an empty map, so callers need not check for a missing element first.
    std::map<std::string, std::string> childrenOf(const tinyxml2::XMLElement *parent) const {
        std::map<std::string, std::string> texts;
        for (auto *e = parent ? parent->FirstChildElement() : nullptr; e;
             e = e->NextSiblingElement()) {
            // GetText returns null for an element without text, and a std::string must not be
            // built from null. An empty element is thus kept with an empty text, while an absent
            // one has no entry.
            texts[e->Name()] = e->GetText() ? e->GetText() : "";
        }
        return texts;
    }
    // Response's children, or those of its child `element`.
    std::map<std::string, std::string> texts(const char *element = nullptr) const {
        // Without a root, or without a child of that name, childrenOf gets null and the result is
        // empty. If there are several such children, the first is taken.
        const tinyxml2::XMLElement *r = response();
        return childrenOf(element && r ? r->FirstChildElement(element) : r);
    }
};

class SimOperationsTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can use m_server without
    // checking it.
    void SetUp() override {
        m_server = std::make_unique<quilvo_sim::Server>(operationOptions());
        ASSERT_TRUE(m_server->start()) << "error: " << m_server->error();
    }

    // Never returns null. When the request fails, statusCode stays empty, so a comparison with
    // "000000" fails and statusMsg tells why.
    std::unique_ptr<ParsedReply> post(const std::string &operation, const std::string &body) {
        auto reply = std::make_unique<ParsedReply>();
        auto res = sim_test::postSigned(*m_server, kSid, kToken, operation, body);
        if (!res) {
            reply->statusMsg = "no reply: " + httplib::to_string(res.error());
            return reply;
        }
        reply->raw = res->body;
        // Set before the parse on purpose: an XML body overwrites it with its own message, so the
        // HTTP status shows up only when the reply is not XML.
        if (res->status != 200) reply->statusMsg = "HTTP " + std::to_string(res->status);
        if (reply->doc.Parse(res->body.c_str()) == tinyxml2::XML_SUCCESS) {
            auto texts = reply->texts();
            reply->statusCode = texts["statusCode"];
            reply->statusMsg = texts["statusMsg"];
        }
        return reply;
    }

    // Each test has its own fixture object, so the server goes away with the test that used it.
    std::unique_ptr<quilvo_sim::Server> m_server;
};

// The arguments are pasted in as they are, so markup characters must arrive escaped. That also
// lets rest carry whole elements such as datas.
std::string sms(const std::string &to, const std::string &templateId, const std::string &appId,
                const std::string &rest = "") {
    return std::string(kDecl) + "<TemplateSMS><to>" + to + "</to><templateId>" + templateId +
           "</templateId><appId>" + appId + "</appId>" + rest + "</TemplateSMS>";
}

// Takes the complete application element instead of its id, so that tests can leave it out or
// spell it differently.
std::string ivr(const std::string &appIdPart, const std::string &dial) {
    return std::string(kDecl) + "<Request>" + appIdPart + dial + "</Request>";
}

std::string subAccountBody(const std::string &inner) {
    return std::string(kDecl) + "<SubAccount>" + inner + "</SubAccount>";
}

// Serves the query by name as well, which reads the same two elements.
std::string createBody(const std::string &name, const std::string &appId = "APP1") {
    return subAccountBody("<friendlyName>" + name + "</friendlyName><appId>" + appId + "</appId>");
}

// Both numbers are text, so that values such as "ten" can be sent. startNo is the zero-based first
// entry and offset is the size of the page, not a position.
std::string listBody(const std::string &startNo, const std::string &offset,
                     const std::string &appId = "APP1") {
    return subAccountBody("<startNo>" + startNo + "</startNo><offset>" + offset +
                          "</offset><appId>" + appId + "</appId>");
}

std::string bill(const std::string &inner) {
    return std::string(kDecl) + "<BillRecords>" + inner + "</BillRecords>";
}

// This body and the next are complete for their own operation; sent to the other one, they test
// the check of the root element.
const char kLanding[] =
    "<?xml version='1.0' encoding='utf-8'?><LandingCall><to>13800000000</to><playTimes>1"
    "</playTimes><appId>APP1</appId><mediaTxt>hi</mediaTxt></LandingCall>";
const char kVoice[] =
    "<?xml version='1.0' encoding='utf-8'?><VoiceVerify><to>13800000000</to><playTimes>1"
    "</playTimes><appId>APP1</appId><verifyCode>1234</verifyCode></VoiceVerify>";
const char kDial[] = "<Dial number=\"13800000000\" record=\"false\"></Dial>";

// Messages and calls: the id and the creation time, where the library reads them.
TEST_F(SimOperationsTest, MessagesAndCallsAnswerWithFreshIdsAndDates) {
    // container names the element that holds the id and the date in the reply.
    const struct {
        const char *operation;
        std::string body;
        const char *container;  // null: right under Response
        const char *idElement;
    } cases[] = {
        {"SMS/TemplateSMS", sms("13800000000", "1", "APP1"), "TemplateSMS", "smsMessageSid"},
        {"Calls/LandingCalls", kLanding, "LandingCall", "callSid"},
        {"Calls/VoiceVerify", kVoice, "VoiceVerify", "callSid"},
        {"ivr/dial", ivr("<Appid>APP1</Appid>", kDial), nullptr, "callSid"},
    };
    // Collects the ids of both rounds and of all operations together: 4 operations times 2 rounds
    // must give 8 different ones.
    std::set<std::string> ids;
    for (int round = 0; round < 2; ++round) {
        for (const auto &c : cases) {
            auto reply = post(c.operation, c.body);
            ASSERT_EQ("000000", reply->statusCode) << c.operation << ": " << reply->statusMsg;
            EXPECT_EQ("成功", reply->statusMsg);
            auto texts = reply->texts(c.container);
            EXPECT_TRUE(isHex32(texts[c.idElement])) << c.operation << ": " << reply->raw;
            ids.insert(texts[c.idElement]);
            if (c.container) {
                EXPECT_TRUE(isDateTime(texts["dateCreated"])) << c.operation << ": " << reply->raw;
            } else {
                // Asks a newly built map, because the lookup by idElement above would have added
                // an empty entry to texts if the id were missing.
                EXPECT_EQ(1u, reply->texts().count("callSid")) << reply->raw;
            }
        }
    }
    EXPECT_EQ(8u, ids.size()) << "every message and call has an id of its own";
}

// Each row breaks one rule, and accepted neighbours mark where the rule ends: template "8" on APP2
// beside "1", the leap day 20240229 beside 20230230, and record "true" beside "TRUE" and "1". In
// ivr/dial the application element is "Appid", and the spelling "appId" counts as missing. The
// name in GBK bytes is not UTF-8, since 0xC4 must be followed by a continuation byte and 0xE3 is
// not one.
TEST_F(SimOperationsTest, EachFailureHasItsCode) {
    const struct {
        const char *name;
        const char *operation;
        std::string body;
        SimStatus expected;
        const char *detail;
    } cases[] = {
        {"sms not XML", "SMS/TemplateSMS", "<TemplateSMS><to>", SimStatus::kMalformedBody, ""},
        {"sms wrong root", "SMS/TemplateSMS", "<SMS/>", SimStatus::kWrongBodyRoot, ""},
        {"sms without to", "SMS/TemplateSMS", sms("", "1", "APP1"), SimStatus::kMissingElement,
         "to"},
        {"sms unknown app", "SMS/TemplateSMS", sms("1", "1", "APP9"), SimStatus::kUnknownAppId, ""},
        {"sms unknown template", "SMS/TemplateSMS", sms("1", "2", "APP1"),
         SimStatus::kUnknownTemplate, ""},
        {"default template not on an app with its own", "SMS/TemplateSMS", sms("1", "1", "APP2"),
         SimStatus::kUnknownTemplate, ""},
        {"configured template", "SMS/TemplateSMS", sms("1", "8", "APP2"), SimStatus::kOk, ""},
        {"landing call without to", "Calls/LandingCalls",
         std::string(kDecl) + "<LandingCall><appId>APP1</appId></LandingCall>",
         SimStatus::kMissingElement, "to"},
        {"landing call wrong root", "Calls/LandingCalls", kVoice, SimStatus::kWrongBodyRoot, ""},
        {"voice verify without code", "Calls/VoiceVerify",
         std::string(kDecl) + "<VoiceVerify><to>1</to><appId>APP1</appId></VoiceVerify>",
         SimStatus::kMissingElement, "verifyCode"},
        {"voice verify unknown app", "Calls/VoiceVerify",
         std::string(kDecl) +
             "<VoiceVerify><to>1</to><appId>X</appId><verifyCode>1</verifyCode></VoiceVerify>",
         SimStatus::kUnknownAppId, ""},
        {"ivr without Appid", "ivr/dial", ivr("", kDial), SimStatus::kMissingElement, "Appid"},
        {"ivr with appId spelled as elsewhere", "ivr/dial", ivr("<appId>APP1</appId>", kDial),
         SimStatus::kMissingElement, "Appid"},
        {"ivr unknown app", "ivr/dial", ivr("<Appid>APP9</Appid>", kDial), SimStatus::kUnknownAppId,
         ""},
        {"ivr without Dial", "ivr/dial", ivr("<Appid>APP1</Appid>", ""), SimStatus::kMissingElement,
         "Dial"},
        {"ivr without number", "ivr/dial", ivr("<Appid>APP1</Appid>", "<Dial record=\"true\"/>"),
         SimStatus::kMissingElement, "number"},
        {"ivr empty number", "ivr/dial",
         ivr("<Appid>APP1</Appid>", "<Dial number=\"\" record=\"true\"/>"),
         SimStatus::kMissingElement, "number"},
        {"ivr without record", "ivr/dial", ivr("<Appid>APP1</Appid>", "<Dial number=\"1\"/>"),
         SimStatus::kMissingElement, "record"},
        {"ivr record TRUE", "ivr/dial",
         ivr("<Appid>APP1</Appid>", "<Dial number=\"1\" record=\"TRUE\"/>"),
         SimStatus::kBadRecordFlag, ""},
        {"ivr record 1", "ivr/dial",
         ivr("<Appid>APP1</Appid>", "<Dial number=\"1\" record=\"1\"/>"), SimStatus::kBadRecordFlag,
         ""},
        {"ivr record true", "ivr/dial",
         ivr("<Appid>APP1</Appid>", "<Dial number=\"1\" record=\"true\"/>"), SimStatus::kOk, ""},
        {"bill 30 February", "BillRecords", bill("<appId>APP1</appId><date>20230230</date>"),
         SimStatus::kBadBillDate, ""},
        {"bill dashed date", "BillRecords", bill("<appId>APP1</appId><date>2023-01-0</date>"),
         SimStatus::kBadBillDate, ""},
        {"bill month 13", "BillRecords", bill("<appId>APP1</appId><date>20231301</date>"),
         SimStatus::kBadBillDate, ""},
        {"bill leap day", "BillRecords", bill("<appId>APP1</appId><date>20240229</date>"),
         SimStatus::kOk, ""},
        {"bill without date", "BillRecords", bill("<appId>APP1</appId>"),
         SimStatus::kMissingElement, "date"},
        {"bill unknown app", "BillRecords", bill("<appId>Z</appId><date>20240101</date>"),
         SimStatus::kUnknownAppId, ""},
        {"list negative start", "GetSubAccounts", listBody("-1", "10"), SimStatus::kBadPaging,
         "startNo"},
        {"list offset not a number", "GetSubAccounts", listBody("0", "ten"), SimStatus::kBadPaging,
         "offset"},
        {"list without offset", "GetSubAccounts",
         subAccountBody("<startNo>0</startNo><appId>APP1</appId>"), SimStatus::kMissingElement,
         "offset"},
        {"create without name", "SubAccounts", createBody(""), SimStatus::kMissingElement,
         "friendlyName"},
        {"create unknown app", "SubAccounts", createBody("n", "APP9"), SimStatus::kUnknownAppId,
         ""},
        {"create name in GBK bytes", "SubAccounts", createBody("\xC4\xE3\xBA\xC3"),
         SimStatus::kNotUtf8, "friendlyName"},
        {"query nobody", "QuerySubAccountByName", createBody("nobody"),
         SimStatus::kSubAccountNotFound, ""},
    };
    for (const auto &c : cases) {
        auto reply = post(c.operation, c.body);
        const quilvo_sim::StatusInfo &info = statusInfo(c.expected);
        EXPECT_EQ(info.code, reply->statusCode) << c.name << ": " << reply->statusMsg;
        // The detail follows the message after a colon, so a missing "to" expects the table's
        // message plus ":to". Without a detail there is no colon either.
        std::string message = std::string(info.message) + (*c.detail ? ":" : "") + c.detail;
        EXPECT_EQ(message, reply->statusMsg) << c.name;
    }
    // The rows for creating fail on the name, the application or the encoding, and looking up an
    // unknown name must not create it.
    EXPECT_TRUE(m_server->subAccounts().empty()) << "no failed create may keep anything";
}

// The keywords carry an escaped "&", which must not upset the reading of the request.
TEST_F(SimOperationsTest, BillRecordsNameTheDateAndTheApplication) {
    auto reply = post("BillRecords",
                      bill("<appId>APP2</appId><date>20240131</date><keywords>k&amp;w</keywords>"));
    ASSERT_EQ("000000", reply->statusCode) << reply->statusMsg;
    auto texts = reply->texts();
    // A position of 0 means that the address starts with the scheme; the two checks below need the
    // date and the application just somewhere in it.
    EXPECT_EQ(0u, texts["downurl"].find("https://")) << texts["downurl"];
    EXPECT_NE(std::string::npos, texts["downurl"].find("20240131")) << texts["downurl"];
    EXPECT_NE(std::string::npos, texts["downurl"].find("APP2")) << texts["downurl"];
    EXPECT_TRUE(isHex32(texts["token"])) << texts["token"];
}

// Sends three messages and then three calls, and reads them back by index in the order they were
// sent. Each one is asserted to succeed first, since a refused request would shift the indexes
// after it.
TEST_F(SimOperationsTest, RecordsHoldWhatTheBodiesCarried) {
    // The entities must be decoded in the record, "a&lt;b&amp;c" becoming "a<b&c", and the empty
    // third item must keep its place in the list.
    ASSERT_EQ("000000", post("SMS/TemplateSMS",
                             sms("13800000000,13900000000", "1", "APP1",
                                 "<datas><data>验证码</data><data>a&lt;b&amp;c</data><data></data>"
                                 "</datas>"))
                            ->statusCode);
    // This message has no datas element and the next one has an empty one; the record has to tell
    // the two apart.
    ASSERT_EQ("000000", post("SMS/TemplateSMS", sms("1", "7", "APP2"))->statusCode);
    ASSERT_EQ("000000",
              post("SMS/TemplateSMS", sms("2", "8", "APP2", "<datas></datas>"))->statusCode);
    // The negative playTimes and the empty displayNum are accepted and must be recorded as sent.
    auto landing = post("Calls/LandingCalls",
                        std::string(kDecl) +
                            "<LandingCall><to>13800000000</to><playTimes>-1</playTimes><appId>"
                            "APP1</appId><mediaName>欢迎.wav</mediaName><mediaTxt>您好，&quot;世界"
                            "&quot; &amp; 你</mediaTxt><displayNum></displayNum><userData>u"
                            "</userData></LandingCall>");
    ASSERT_EQ("000000", landing->statusCode) << landing->statusMsg;
    auto voice = post("Calls/VoiceVerify",
                      std::string(kDecl) +
                          "<VoiceVerify><to>139</to><playTimes>2</playTimes><appId>APP2</appId>"
                          "<verifyCode>064213</verifyCode><lang>zh</lang><welcomePrompt>欢迎"
                          "</welcomePrompt><maxCallTime>60</maxCallTime></VoiceVerify>");
    ASSERT_EQ("000000", voice->statusCode) << voice->statusMsg;
    auto dial = post("ivr/dial", ivr("<Appid>APP1</Appid>",
                                     "<Dial number=\"8613800000000\" userdata=\"用户&quot;数据\" "
                                     "record=\"true\" disnumber=\"\"></Dial>"));
    ASSERT_EQ("000000", dial->statusCode) << dial->statusMsg;

    auto messages = m_server->messages();
    ASSERT_EQ(3u, messages.size());
    EXPECT_EQ(kSid, messages[0].accountSid);
    EXPECT_EQ("APP1", messages[0].appId);
    EXPECT_EQ("13800000000,13900000000", messages[0].to);
    EXPECT_EQ("1", messages[0].templateId);
    EXPECT_EQ((std::vector<std::string>{"验证码", "a<b&c", ""}), messages[0].datas);
    EXPECT_TRUE(isHex32(messages[0].smsMessageSid));
    EXPECT_TRUE(isDateTime(messages[0].dateCreated));
    EXPECT_EQ(std::nullopt, messages[1].datas) << "no datas element is not an empty list";
    EXPECT_EQ("7", messages[1].templateId);
    // An element without items gives a list that is present but empty.
    EXPECT_EQ(std::vector<std::string>{}, messages[2].datas);

    auto calls = m_server->calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("Calls/LandingCalls", calls[0].operation);
    EXPECT_EQ("13800000000", calls[0].to);
    // A landing call has no code to verify, so the field stays empty.
    EXPECT_EQ("", calls[0].verifyCode);
    // settings holds the elements that have no field of their own, so to and appId are not in it.
    // The whole map is compared: an element sent empty must be there with an empty text, and one
    // that was not sent must not be there at all.
    EXPECT_EQ((std::map<std::string, std::string>{{"playTimes", "-1"},
                                                  {"mediaName", "欢迎.wav"},
                                                  {"mediaTxt", "您好，\"世界\" & 你"},
                                                  {"displayNum", ""},
                                                  {"userData", "u"}}),
              calls[0].settings);
    // The record has to carry the same id and date that the caller was given, not a second set.
    EXPECT_EQ(landing->texts("LandingCall")["callSid"], calls[0].callSid);
    EXPECT_EQ(landing->texts("LandingCall")["dateCreated"], calls[0].dateCreated);

    EXPECT_EQ("Calls/VoiceVerify", calls[1].operation);
    EXPECT_EQ("APP2", calls[1].appId);
    // The leading zero is lost if the code ever passes through a number: 064213 would come back as
    // 64213.
    EXPECT_EQ("064213", calls[1].verifyCode);
    // The code is kept out of settings, because it has its own field.
    EXPECT_EQ(
        (std::map<std::string, std::string>{
            {"playTimes", "2"}, {"lang", "zh"}, {"welcomePrompt", "欢迎"}, {"maxCallTime", "60"}}),
        calls[1].settings);
    EXPECT_EQ(voice->texts("VoiceVerify")["callSid"], calls[1].callSid);

    EXPECT_EQ("ivr/dial", calls[2].operation);
    EXPECT_EQ(kSid, calls[2].accountSid);
    EXPECT_EQ("APP1", calls[2].appId);
    EXPECT_EQ("8613800000000", calls[2].to);
    // For a dial the settings come from the attributes of Dial; number is left out because it is
    // recorded as to.
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"userdata", "用户\"数据"}, {"record", "true"}, {"disnumber", ""}}),
              calls[2].settings);
    EXPECT_EQ(dial->texts()["callSid"], calls[2].callSid);
    EXPECT_TRUE(isDateTime(calls[2].dateCreated));
}

// The requests fail on an unknown template, a bad record flag and a wrong root. Their replies are
// not looked at here, because what counts is that checking comes before recording.
TEST_F(SimOperationsTest, RefusedRequestsLeaveNoRecord) {
    post("SMS/TemplateSMS", sms("1", "2", "APP1"));
    post("ivr/dial", ivr("<Appid>APP1</Appid>", "<Dial number=\"1\" record=\"yes\"/>"));
    post("Calls/VoiceVerify", kLanding);
    EXPECT_TRUE(m_server->messages().empty());
    EXPECT_TRUE(m_server->calls().empty());
}

// Walks the entries itself, since a map by name would keep just one of the SubAccount elements.
// The reply must have a root element, so callers check the status code first.
std::vector<std::string> namesOf(const ParsedReply &reply) {
    std::vector<std::string> names;
    for (auto *e = reply.response()->FirstChildElement("SubAccount"); e;
         e = e->NextSiblingElement("SubAccount")) {
        names.push_back(reply.childrenOf(e)["friendlyName"]);
    }
    return names;
}

// The steps build on each other: the accounts created first are the ones that the pages, the
// queries and the final count expect.
TEST_F(SimOperationsTest, SubAccountsAreCreatedListedAndFound) {
    const std::vector<std::string> names = {"alpha", "beta", "gamma", "δέλτα", "A&amp;B"};
    std::map<std::string, std::map<std::string, std::string>> created;
    for (const auto &name : names) {
        auto reply = post("SubAccounts", createBody(name));
        ASSERT_EQ("000000", reply->statusCode) << name << ": " << reply->statusMsg;
        auto fields = reply->texts("SubAccount");
        EXPECT_TRUE(isHex32(fields["subAccountSid"])) << reply->raw;
        EXPECT_TRUE(isHex32(fields["subToken"])) << reply->raw;
        EXPECT_FALSE(fields["voipAccount"].empty()) << reply->raw;
        EXPECT_FALSE(fields["voipPwd"].empty()) << reply->raw;
        EXPECT_TRUE(isDateTime(fields["dateCreated"])) << reply->raw;
        // The key is the name from the reply, not the one sent, so "A&amp;B" is filed under "A&B".
        created[fields["friendlyName"]] = fields;
    }
    ASSERT_EQ(1u, created.count("A&B")) << "the name is kept decoded";

    auto other = post("SubAccounts", createBody("alpha", "APP2"));
    EXPECT_EQ("000000", other->statusCode) << "names are unique per application only";
    // The name is taken in APP1 since the loop above. This refusal must leave the total at 5,
    // which the pages below confirm.
    auto duplicate = post("SubAccounts", createBody("alpha"));
    EXPECT_EQ(statusInfo(SimStatus::kDuplicateFriendlyName).code, duplicate->statusCode);

    // With five accounts, start 4 and size 2 give the one entry left. A start past the end and a
    // size of 0 are no errors, but give an empty page.
    const struct {
        const char *startNo, *offset;
        std::vector<std::string> expected;
    } pages[] = {
        {"0", "2", {"alpha", "beta"}},
        {"2", "2", {"gamma", "δέλτα"}},
        {"4", "2", {"A&B"}},
        {"5", "2", {}},
        {"0", "0", {}},
        {"0", "100", {"alpha", "beta", "gamma", "δέλτα", "A&B"}},
    };
    for (const auto &p : pages) {
        auto reply = post("GetSubAccounts", listBody(p.startNo, p.offset));
        ASSERT_EQ("000000", reply->statusCode) << reply->statusMsg;
        // The total counts the accounts of the application, whatever the page holds, so it is 5
        // for the empty pages too.
        EXPECT_EQ("5", reply->texts()["totalCount"]) << p.startNo << "/" << p.offset;
        EXPECT_EQ(p.expected, namesOf(*reply)) << p.startNo << "/" << p.offset;
    }
    // Start 1 with size 1 is the second account, and as the page has a single entry, texts() can
    // read it.
    auto list = post("GetSubAccounts", listBody("1", "1"));
    EXPECT_EQ(created["beta"], list->texts("SubAccount")) << "list entries carry every field";
    EXPECT_EQ("1", post("GetSubAccounts", listBody("0", "10", "APP2"))->texts()["totalCount"]);

    // These names need no escaping, so the text that is sent is also the key in created.
    for (const auto &name : {"beta", "δέλτα"}) {
        auto found = post("QuerySubAccountByName", createBody(name));
        ASSERT_EQ("000000", found->statusCode) << found->statusMsg;
        EXPECT_EQ(created[name], found->texts("SubAccount")) << name;
    }
    // Both applications have an "alpha", so the query must go by the application as well as by the
    // name.
    auto elsewhere = post("QuerySubAccountByName", createBody("alpha", "APP2"));
    EXPECT_EQ(other->texts("SubAccount"), elsewhere->texts("SubAccount"));
    EXPECT_NE(created["alpha"]["subAccountSid"], elsewhere->texts("SubAccount")["subAccountSid"]);
    EXPECT_EQ(statusInfo(SimStatus::kSubAccountNotFound).code,
              post("QuerySubAccountByName", createBody("Alpha"))->statusCode)
        << "names match exactly";

    // Five accounts from APP1 and one from APP2, in the order of creation; the refused duplicate
    // adds none. That puts "δέλτα" at index 3 and the account of APP2 last.
    auto kept = m_server->subAccounts();
    ASSERT_EQ(6u, kept.size());
    EXPECT_EQ("δέλτα", kept[3].friendlyName);
    EXPECT_EQ(created["δέλτα"]["voipPwd"], kept[3].voipPwd);
    EXPECT_EQ("APP2", kept[5].appId);
}

// Each thread creates 8 accounts under names of its own and then tries one name that the others
// want too.
TEST_F(SimOperationsTest, ConcurrentCreatesLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 8;
    // Sized before the threads start and not resized later. Each thread appends to its own inner
    // vector, so no lock is needed.
    std::vector<std::vector<std::string>> codes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop changes it while the threads run; codes is
        // captured by reference so that the results outlive them.
        threads.emplace_back([this, t, &codes] {
            for (int i = 0; i < kPerThread; ++i) {
                std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
                auto res =
                    sim_test::postSigned(*m_server, kSid, kToken, "SubAccounts", createBody(name));
                codes[t].push_back(res ? sim_test::statusCodeOf(res->body) : "no reply");
            }
            // Every thread races for one shared name; only one may get it.
            auto res =
                sim_test::postSigned(*m_server, kSid, kToken, "SubAccounts", createBody("shared"));
            codes[t].push_back(res ? sim_test::statusCodeOf(res->body) : "no reply");
        });
    }
    // The results may be read only after all threads have ended, and a thread object destroyed
    // without a join would terminate the program.
    for (auto &thread : threads) thread.join();

    int shared = 0;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) EXPECT_EQ("000000", codes[t][i]) << t << "/" << i;
        // The answer for the shared name was appended last, so it sits at index kPerThread, after
        // the entries 0 to 7. The comparison adds 1 for a success and 0 for a refusal.
        shared += codes[t][kPerThread] == "000000";
    }
    EXPECT_EQ(1, shared);
    // 4 times 8 own names and the shared one make 33. A lost account or an id given out twice
    // would make the set smaller.
    std::set<std::string> unique;
    for (const auto &s : m_server->subAccounts()) unique.insert(s.subAccountSid);
    EXPECT_EQ(static_cast<size_t>(kThreads * kPerThread + 1), unique.size());
    // Asks for a page of one entry, since only the total matters here; it must agree with the
    // accounts read from the server.
    EXPECT_EQ(std::to_string(kThreads * kPerThread + 1),
              post("GetSubAccounts", listBody("0", "1"))->texts()["totalCount"]);
}

}  // namespace
