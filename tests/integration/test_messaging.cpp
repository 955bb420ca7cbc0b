// Template SMS, voice calls and the IVR dial against scripted servers: the
// request bodies byte for byte, the argument checks, the reply fields and the
// log lines that must and must not appear.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "QuilvoRestSDK.h"
#include "rest/XmlBody.h"
#include "support/HttpReplies.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {

using testing_support::logText;
using testing_support::okReply;
using testing_support::Script;
using testing_support::ScriptedServer;

const std::string kXmlDecl = "<?xml version='1.0' encoding='utf-8'?>";
// "中文" in the host code page (GBK) and on the wire (UTF-8).
const std::string kChineseGbk = "\xD6\xD0\xCE\xC4";
const std::string kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
// The full-width comma after the method name, as the UTF-8 log shows it.
const std::string kWideComma = "\xEF\xBC\x8C";

// Plain concatenation: `times` of zero or below gives an empty string. It is defined above the two
// long texts because they are initialised from it, in order, when the program starts.
std::string repeat(const std::string &piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// 300 Chinese characters: past every fixed buffer the conversions once had.
const std::string kLongGbk = repeat("\xD6\xD0", 300);
// The same 300 characters in both encodings: 600 bytes in GBK (2 each) become 900 in UTF-8 (3
// each). A conversion that cut the text or sized its output by the input length would show up as a
// body mismatch.
const std::string kLongUtf8 = repeat("\xE4\xB8\xAD", 300);

// The arrays cover the ways the data list is walked: a plain pair, an empty text next to one that
// needs escaping, a null just past the count, and a null inside the count. The last one must fail,
// while the third must succeed when the count is 1.
const char *const kPq[] = {"p", "q"};
const char *const kEmptyAndSpecial[] = {"", "<&>"};
const char *const kOneThenNull[] = {"p", nullptr};
const char *const kNullInTheMiddle[] = {"p", nullptr, "r"};

// The wrappers from here to `dial` drop the record and return only the code, for tests that look
// at the request or the log. Tests that check record fields call the library directly with a
// record of their own.
int sms(const char *to, const char *templateId, const char *const *data, int count) {
    TemplateSMSResult rec;
    return sendTemplateSMS(&rec, to, templateId, data, count);
}

// The five trailing nulls are the speech and play mode options. A null option is left out of the
// body, whereas an empty string is sent as an empty element, so the defaults here mean "not sent".
int landing(const char *to, const char *mediaName, const char *mediaTxt, int playTimes,
            const char *displayNum = nullptr, const char *respUrl = nullptr,
            const char *userData = nullptr) {
    CallResult rec;
    return landingCall(&rec, to, mediaName, mediaTxt, playTimes, displayNum, respUrl, userData,
                       nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The four nulls in the middle stand for displayNum, respUrl, lang and welcomePrompt. Only the
// last two options can be set through this wrapper; the case with every option calls voiceVerify
// itself.
int verify(const char *to, const char *code, int playTimes, const char *playVerifyCode = nullptr,
           const char *maxCallTime = nullptr) {
    CallResult rec;
    return voiceVerify(&rec, to, code, playTimes, nullptr, nullptr, nullptr, nullptr,
                       playVerifyCode, maxCallTime);
}

int dial(const char *number, const char *userdata, bool record, const char *disnumber) {
    IvrDialResult rec;
    return ivrDial(&rec, number, userdata, record, disnumber);
}

// The body starts four bytes after the first blank line, past its CR LF CR LF. A request without a
// finished header gives an empty string, so a body comparison then fails instead of reading from a
// wrong offset.
std::string bodyOf(const std::string &request) {
    const std::size_t blank = request.find("\r\n\r\n");
    return blank == std::string::npos ? std::string() : request.substr(blank + 4);
}

// The closing CR LF is part of the text searched for, so a match also proves that the message ends
// there. An expected "verifyCode=" therefore fails if a value follows it.
std::string logLine(const std::string &message) { return "[RestClient] " + message + "\r\n"; }

// Each test drives the library through its free functions, whose settings outlive a single test.
// The fixture supplies the configuration and the scripted server, and clears the settings again so
// that the tests do not depend on their order.
class MessagingTest : public ::testing::Test {
protected:
    // Tests lower the log level and leave a client configured. Without this reset a later test
    // would miss log lines it expects, and the test that needs no client at all would find one.
    void TearDown() override {
        unInit();
        setLogLevel(5);
        setCodePage("CP936");
    }
    // The ASSERT macros return from this function only, so a failed set-up is recorded while the
    // calling test runs on. A null appId skips setAppId; the cases without an application id then
    // expect an empty id even after an earlier case used "app1", so init and setAccount must leave
    // no old id behind.
    void configure(int port, const char *appId = "a") {
        ASSERT_EQ(QUILVO_OK, init("http://127.0.0.1", port));
        ASSERT_EQ(QUILVO_OK, setAccount("AC1", "secret-token"));
        if (appId != nullptr) {
            ASSERT_EQ(QUILVO_OK, setAppId(appId));
        }
    }
    // Runs call against a server that answers `reply`, keeping what it saw.
    int against(const std::string &reply, const std::function<int()> &call) {
        // The server has to exist before configure, which needs its port, and must outlive the
        // call. What it saw is copied into the members before it goes out of scope.
        ScriptedServer server(Script().send(reply));
        configure(server.port());
        const int code = call();
        // Each run overwrites these two members, so a test looping over cases must check them
        // before the next run.
        m_request = server.lastRequest();
        m_connections = server.connections();
        return code;
    }

    testing_support::ScopedTempDir m_dir;
    std::string m_request;
    int m_connections = 0;
};

// Each case gives a call, the path it must use and the whole body expected. Comparing the full
// text fixes element order, escaping and encoding together, and shows which options are omitted
// when null and which are sent empty.
TEST_F(MessagingTest, RequestBodiesByteForByte) {
    // The heads hold what is common to a group of cases, and each case appends the rest. For SMS,
    // null data gives no datas element even with a count of 3, while non-null data with a count of
    // 0 or -1 gives an empty one.
    const std::string smsHead =
        kXmlDecl + "<TemplateSMS><to>x</to><templateId>1</templateId><appId>a</appId>";
    const std::string landingHead =
        kXmlDecl + "<LandingCall><to>t</to><playTimes>2</playTimes><appId>a</appId>";
    // The code comes after appId and before the options. A playVerifyCode of "1" must leave the
    // body exactly as it is without that argument.
    const std::string verifyHead = kXmlDecl +
                                   "<VoiceVerify><to>t</to><playTimes>3</playTimes><appId>a</appId>"
                                   "<verifyCode>1234</verifyCode>";
    // This head stops inside the opening Dial tag, since the dial options are attributes. The
    // cases add userdata, record and disnumber in that order; record is present in each of them as
    // "true" or "false", and the other two appear only when not null.
    const std::string dialHead = kXmlDecl + "<Request><Appid>a</Appid><Dial number=\"1\"";
    // The lambdas capture these strings by value, so the pointers they take with c_str() stay
    // valid for as long as the call runs.
    const std::string gbk = kChineseGbk;
    const std::string longGbk = kLongGbk;
    struct Case {
        const char *what;
        std::function<int()> call;
        const char *path;
        std::string body;
    } cases[] = {
        {"sms without data", [] { return sms("x", "1", nullptr, 3); }, "/SMS/TemplateSMS",
         smsHead + "</TemplateSMS>"},
        {"sms with two data texts", [] { return sms("x", "1", kPq, 2); }, "/SMS/TemplateSMS",
         smsHead + "<datas><data>p</data><data>q</data></datas></TemplateSMS>"},
        {"sms with a count of 0", [] { return sms("x", "1", kPq, 0); }, "/SMS/TemplateSMS",
         smsHead + "<datas></datas></TemplateSMS>"},
        {"sms with a negative count", [] { return sms("x", "1", kPq, -1); }, "/SMS/TemplateSMS",
         smsHead + "<datas></datas></TemplateSMS>"},
        {"sms reads no entry past the count", [] { return sms("x", "1", kOneThenNull, 1); },
         "/SMS/TemplateSMS", smsHead + "<datas><data>p</data></datas></TemplateSMS>"},
        {"sms: empty and escaped data", [] { return sms("x", "1", kEmptyAndSpecial, 2); },
         "/SMS/TemplateSMS",
         smsHead + "<datas><data></data><data>&lt;&amp;&gt;</data></datas></TemplateSMS>"},
        {"sms: to and templateId escaped, in the caller's bytes",
         [gbk] { return sms(("a&b" + gbk).c_str(), "<1>", nullptr, 0); }, "/SMS/TemplateSMS",
         kXmlDecl + "<TemplateSMS><to>a&amp;b" + kChineseGbk +
             "</to><templateId>&lt;1&gt;</templateId><appId>a</appId></TemplateSMS>"},
        {"sms: data converted, a long one whole",
         [gbk, longGbk] {
             // Data texts are converted from the host code page: the 4 bytes of the first entry go
             // out as 6, and the 600 of the second as 900. The to and templateId of the case above
             // are escaped but keep their bytes.
             const char *data[] = {gbk.c_str(), longGbk.c_str()};
             return sms("x", "1", data, 2);
         },
         "/SMS/TemplateSMS",
         smsHead + "<datas><data>" + kChineseUtf8 + "</data><data>" + kLongUtf8 +
             "</data></datas></TemplateSMS>"},

        {"landing call without options", [] { return landing("t", nullptr, nullptr, 2); },
         "/Calls/LandingCalls", landingHead + "</LandingCall>"},
        {"landing call: userData without respUrl",
         [] { return landing("t", nullptr, nullptr, 2, nullptr, nullptr, "u"); },
         "/Calls/LandingCalls", landingHead + "<userData>u</userData></LandingCall>"},
        {"landing call: every option in order",
         [] {
             // Each option has a different value, so two swapped arguments or elements would
             // change the expected text. The landing wrapper cannot pass the last five options,
             // hence the direct call.
             CallResult rec;
             return landingCall(&rec, "t", "m.wav", "hi", 2, "d", "r", "u", "s", "v", "p", "b",
                                "o");
         },
         "/Calls/LandingCalls",
         landingHead +
             "<mediaName>m.wav</mediaName><mediaTxt>hi</mediaTxt><displayNum>d</displayNum>"
             "<respUrl>r</respUrl><userData>u</userData><txtSpeed>s</txtSpeed>"
             "<txtVolume>v</txtVolume><txtPitch>p</txtPitch><txtBgsound>b</txtBgsound>"
             "<playMode>o</playMode></LandingCall>"},
        {"landing call: empty options are empty elements",
         [] { return landing("t", "", "", 2, "", nullptr, ""); }, "/Calls/LandingCalls",
         landingHead + "<mediaName></mediaName><mediaTxt></mediaTxt><displayNum></displayNum>"
                       "<userData></userData></LandingCall>"},
        {"landing call: media converted, a long text whole, displayNum in the caller's bytes",
         [gbk, longGbk] {
             // The two media texts are converted to UTF-8, but displayNum is only escaped, so one
             // body carries both encodings: the GBK bytes unchanged, then "&amp;".
             return landing("t", gbk.c_str(), longGbk.c_str(), 2, (gbk + "&").c_str());
         },
         "/Calls/LandingCalls",
         landingHead + "<mediaName>" + kChineseUtf8 + "</mediaName><mediaTxt>" + kLongUtf8 +
             "</mediaTxt><displayNum>" + kChineseGbk + "&amp;</displayNum></LandingCall>"},
        {"landing call: playTimes 0", [] { return landing("t", nullptr, nullptr, 0); },
         "/Calls/LandingCalls",
         kXmlDecl +
             "<LandingCall><to>t</to><playTimes>0</playTimes><appId>a</appId></LandingCall>"},
        {"landing call: playTimes -1", [] { return landing("t", nullptr, nullptr, -1); },
         "/Calls/LandingCalls",
         kXmlDecl +
             "<LandingCall><to>t</to><playTimes>-1</playTimes><appId>a</appId></LandingCall>"},

        {"voice verification without options", [] { return verify("t", "1234", 3); },
         "/Calls/VoiceVerify", verifyHead + "</VoiceVerify>"},
        {"voice verification: playVerifyCode is not sent",
         [] { return verify("t", "1234", 3, "1"); }, "/Calls/VoiceVerify",
         verifyHead + "</VoiceVerify>"},
        {"voice verification: every option in order",
         [] {
             // The "1" before the last argument is playVerifyCode and must not appear in the body,
             // so "60" follows directly after the welcome prompt. The ampersand in "r&" checks
             // that options are escaped as well.
             CallResult rec;
             return voiceVerify(&rec, "t", "1234", 3, "d", "r&", "zh", "w", "1", "60");
         },
         "/Calls/VoiceVerify",
         verifyHead +
             "<displayNum>d</displayNum><respUrl>r&amp;</respUrl><lang>zh</lang>"
             "<welcomePrompt>w</welcomePrompt><maxCallTime>60</maxCallTime></VoiceVerify>"},

        {"dial, the short form", [] { return dial("1", nullptr, false, nullptr); }, "/ivr/dial",
         dialHead + " record=\"false\"></Dial></Request>"},
        {"dial, every attribute", [] { return dial("1", "u", true, "2"); }, "/ivr/dial",
         dialHead + " userdata=\"u\" record=\"true\" disnumber=\"2\"></Dial></Request>"},
        {"dial, empty attributes", [] { return dial("1", "", false, ""); }, "/ivr/dial",
         dialHead + " userdata=\"\" record=\"false\" disnumber=\"\"></Dial></Request>"},
        {"dial, escaped values in the caller's bytes",
         [gbk] { return dial("\"1&'", (gbk + "<").c_str(), true, nullptr); }, "/ivr/dial",
         kXmlDecl + "<Request><Appid>a</Appid><Dial number=\"&quot;1&amp;&apos;\" userdata=\"" +
             kChineseGbk + "&lt;\" record=\"true\"></Dial></Request>"},
    };
    // The checks in the loop are EXPECT, so one wrong case does not hide those after it, and
    // `what` names the case in the failure text.
    for (const auto &c : cases) {
        EXPECT_EQ(0,
                  against(okReply("<Response><statusCode>000000</statusCode></Response>"), c.call))
            << c.what;
        // Position 0 means that the request starts with this text: the request line holds the full
        // address, not just the path.
        EXPECT_EQ(0u, m_request.find("POST http://127.0.0.1:")) << c.what;
        EXPECT_NE(std::string::npos,
                  m_request.find(std::string("/2013-12-26/Accounts/AC1") + c.path + "?sig="))
            << c.what;
        // The length counts bytes, not characters. The short dial body, for example, must announce
        // 112. The line ends on both sides keep a number from matching as part of a longer one,
        // and the pattern also fixes that no space follows the colon.
        EXPECT_NE(std::string::npos,
                  m_request.find("\r\nContent-Length:" + std::to_string(c.body.size()) + "\r\n"))
            << c.what;
        EXPECT_EQ(c.body, bodyOf(m_request)) << c.what;
    }
}

// Null pointers are looked for first, then empty values, and the two produce different log lines.
// Either way the call returns QUILVO_ERR_NULL before it writes to the record or opens a
// connection.
TEST_F(MessagingTest, ArgumentErrorsLeaveTheRecordUntouched) {
    struct Case {
        const char *what;
        bool withAppId;
        // The record is passed as an untyped pointer so that one table can serve three record
        // types; each lambda casts it to the type its operation takes.
        std::function<int(void *rec)> call;
        const char *line;
    } cases[] = {
        {"sms without record", true,
         [](void *) { return sendTemplateSMS(nullptr, "x", "1", nullptr, 0); },
         "TRestClient::synSendTemplateSMS, ERR_NULL,outData"},
        {"sms without to", true,
         [](void *rec) {
             return sendTemplateSMS(static_cast<TemplateSMSResult *>(rec), nullptr, "1", kPq, 2);
         },
         "TRestClient::synSendTemplateSMS, ERR_NULL,to,templateId,appId"},
        {"sms: a null templateId is found before an empty to", true,
         [](void *rec) {
             // The arguments break both rules at once, a null templateId and an empty to. The
             // expected line is the one for nulls, without values, which fixes the order of the
             // two checks.
             return sendTemplateSMS(static_cast<TemplateSMSResult *>(rec), "", nullptr, kPq, 2);
         },
         "TRestClient::synSendTemplateSMS, ERR_NULL,to,templateId,appId"},
        {"sms with an empty to", true,
         [](void *rec) {
             return sendTemplateSMS(static_cast<TemplateSMSResult *>(rec), "", "1", kPq, 2);
         },
         "TRestClient::synSendTemplateSMS, ERR_NULL,to=,templateId=1,appId=app1"},
        {"sms without application id", false,
         [](void *rec) {
             return sendTemplateSMS(static_cast<TemplateSMSResult *>(rec), "x", "1", kPq, 2);
         },
         "TRestClient::synSendTemplateSMS, ERR_NULL,to=x,templateId=1,appId="},

        {"landing call without record", true,
         [](void *) {
             return landingCall(nullptr, "t", nullptr, nullptr, 1, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         "TRestClient::synLandingCalls, ERR_NULL,outData"},
        {"landing call without to", true,
         [](void *rec) {
             // The expected line says appId=NULL although "app1" is set: the text for a null
             // argument does not report the real values. The line for an empty argument does, as
             // in "to=,appId=app1".
             return landingCall(static_cast<CallResult *>(rec), nullptr, "m", nullptr, 1, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         "TRestClient::synLandingCalls, ERR_NULL,to=NULL,appId=NULL"},
        {"landing call with an empty to", true,
         [](void *rec) {
             return landingCall(static_cast<CallResult *>(rec), "", "m", nullptr, 1, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         "TRestClient::synLandingCalls ERR_NULL,to=,appId=app1"},
        {"landing call without application id", false,
         [](void *rec) {
             return landingCall(static_cast<CallResult *>(rec), "t", "m", nullptr, 1, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         "TRestClient::synLandingCalls ERR_NULL,to=t,appId="},

        {"voice verification without record", true,
         [](void *) {
             return voiceVerify(nullptr, "t", "1234", 1, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
         },
         "TRestClient::synVoiceVerifyCode, ERR_NULL,outData"},
        {"voice verification without code", true,
         [](void *rec) {
             return voiceVerify(static_cast<CallResult *>(rec), "t", nullptr, 1, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr);
         },
         "TRestClient::synVoiceVerifyCode, ERR_NULL,to=NULL,appId=NULL,verifyCode=NULL"},
        {"voice verification with an empty to never shows the code", true,
         [](void *rec) {
             // The code is a number used nowhere else in the test, so the search of the whole log
             // at the end can find it only if the library wrote it.
             return voiceVerify(static_cast<CallResult *>(rec), "", "975311", 1, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr);
         },
         "TRestClient::synVoiceVerifyCode ERR_NULL,to=,appId=app1,verifyCode="},
        {"voice verification with an empty code", true,
         [](void *rec) {
             return voiceVerify(static_cast<CallResult *>(rec), "t", "", 1, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr);
         },
         "TRestClient::synVoiceVerifyCode ERR_NULL,to=t,appId=app1,verifyCode="},

        {"dial without record", true,
         [](void *) { return ivrDial(nullptr, "1", nullptr, false, nullptr); },
         "TRestClient::synIvrDial, ERR_NULL,outData"},
        {"dial without number", true,
         [](void *rec) {
             return ivrDial(static_cast<IvrDialResult *>(rec), nullptr, "u", true, nullptr);
         },
         "TRestClient::synIvrDial, ERR_NULL,number=NULL,appId=NULL"},
        {"dial with an empty number", true,
         [](void *rec) {
             // In the line for empty values the number is logged under the name "to", whereas the
             // line for a null number calls it "number".
             return ivrDial(static_cast<IvrDialResult *>(rec), "", "u", true, nullptr);
         },
         "TRestClient::synIvrDial ERR_NULL,to=,appId=app1"},
        {"dial without application id", false,
         [](void *rec) {
             return ivrDial(static_cast<IvrDialResult *>(rec), "1", nullptr, false, nullptr);
         },
         "TRestClient::synIvrDial ERR_NULL,to=1,appId="},
    };
    // Level 2 is the lowest at which lines with threshold 1 are written; at level 1 they are
    // dropped. The argument lines are among those.
    setLogLevel(2);
    // One server serves all cases, and its connection count is read once after the loop. A single
    // case that reached the network would make it nonzero.
    ScriptedServer server(Script().send(okReply("<Response/>")));
    for (const auto &c : cases) {
        configure(server.port(), c.withAppId ? "app1" : nullptr);
        // The raw buffer takes the place of the record. It is filled with 'x' and searched
        // afterwards for any other byte, so a write to any field, even of a zero, is noticed.
        alignas(8) unsigned char rec[512];
        std::memset(rec, 'x', sizeof rec);
        EXPECT_EQ(QUILVO_ERR_NULL, c.call(rec)) << c.what;
        EXPECT_EQ(std::string::npos,
                  std::string(reinterpret_cast<char *>(rec), sizeof rec).find_first_not_of('x'))
            << c.what << ": the record was touched";
        EXPECT_NE(std::string::npos, logText().find(logLine(c.line))) << c.what;
    }
    EXPECT_EQ(0, server.connections());
    // This looks through the log of all cases, including the one that passed the code along with
    // an empty to.
    EXPECT_EQ(std::string::npos, logText().find("975311"));
    EXPECT_EQ(std::string::npos, logText().find(kWideComma + "statusCode="))
        << "a failed check writes no summary";
}

// No init is called here, so the test relies on the TearDown of earlier tests having removed any
// client. An empty to still gives QUILVO_ERR_NULL, and only valid arguments get as far as
// QUILVO_ERR_NO_CLIENT.
TEST_F(MessagingTest, ChecksRunBeforeTheClientIsMissed) {
    setLogLevel(1);
    ASSERT_EQ(QUILVO_OK, setAppId("a"));
    CallResult rec;
    std::memset(&rec, 'x', sizeof rec);
    EXPECT_EQ(QUILVO_ERR_NULL, verify("", "1234", 1));
    EXPECT_EQ(QUILVO_ERR_NO_CLIENT, voiceVerify(&rec, "t", "1234", 1, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr));
    // An untouched first byte shows that the record is not even cleared when there is no client. A
    // cleared statusMsg would start with a zero byte.
    EXPECT_EQ('x', rec.statusMsg[0]);
    EXPECT_EQ(std::string::npos, logText().find("ERR_NULL")) << "threshold 1 at level 1";
}

// A null inside the list is found later than a null argument, and the effect on the record
// differs: here it is cleared, given the code and summed up in the log, while the argument checks
// leave it alone.
TEST_F(MessagingTest, NullDataEntryEndsTheCallUnsent) {
    setLogLevel(4);
    ScriptedServer server(Script().send(okReply("<Response/>")));
    configure(server.port());
    TemplateSMSResult rec;
    std::memset(&rec, 'x', sizeof rec);
    // The entries are "p", null, "r" with a count of 3, so the walk stops at index 1, the i=1 of
    // the expected line. Nothing is sent, although the first entry was usable.
    EXPECT_EQ(QUILVO_ERR_NULL, sendTemplateSMS(&rec, "x", "1", kNullInTheMiddle, 3));
    EXPECT_EQ(QUILVO_ERR_NULL, rec.statusCode);
    EXPECT_STREQ("", rec.statusMsg);
    EXPECT_STREQ("", rec.smsMessageSid) << "the record is cleared";
    EXPECT_EQ(0, server.connections());
    // A 64-bit address has at most 20 decimal digits, so 32 bytes leave room for the terminator.
    // The log shows the array's address in decimal, and the array decays to that same address when
    // passed to the call.
    char address[32];
    std::snprintf(address, sizeof address, "%" PRIuPTR,
                  reinterpret_cast<std::uintptr_t>(kNullInTheMiddle));
    const std::string log = logText();
    EXPECT_NE(std::string::npos,
              log.find(logLine(std::string("TRestClient::synSendTemplateSMS,toArr[i] is "
                                           "ERR_NULL,i=1,dataArr=") +
                               address)))
        << log;
    // 171300 is the number behind QUILVO_ERR_NULL. The empty fields after it match the cleared
    // record.
    EXPECT_NE(std::string::npos,
              log.find(logLine("TRestClient::synSendTemplateSMS" + kWideComma +
                               "statusCode=171300,statusMsg=,dateCreated=,smsMessageSid=")));
}

// Covers which reply elements are read into the record and how long values are cut, then checks
// the summary lines that those same calls left in the log.
TEST_F(MessagingTest, ReplyFieldsAndSummaries) {
    // Both values are longer than the record keeps: 40 characters are cut to 32, and "2013-12-26
    // 10:23:45.12345" is cut to the 19 characters that end with the seconds.
    const std::string sid40(40, 's');
    const std::string date25 = "2013-12-26 10:23:45.12345";
    const std::string sid32 = sid40.substr(0, 32);
    const std::string date19 = date25.substr(0, 19);
    // Each call reports its record's own fields as "sid|date".
    const auto smsFields = [](std::string &fields) {
        // The record is not initialised, so a case that expects "|" also depends on the call
        // having emptied both fields.
        TemplateSMSResult rec;
        const int code = sendTemplateSMS(&rec, "x", "1", nullptr, 0);
        fields = std::string(rec.smsMessageSid) + "|" + rec.dateCreated;
        return code;
    };
    const auto landingFields = [](std::string &fields) {
        CallResult rec;
        const int code = landingCall(&rec, "t", nullptr, nullptr, 1, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
        fields = std::string(rec.callSid) + "|" + rec.dateCreated;
        return code;
    };
    const auto verifyFields = [](std::string &fields) {
        CallResult rec;
        const int code =
            voiceVerify(&rec, "t", "1234", 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        fields = std::string(rec.callSid) + "|" + rec.dateCreated;
        return code;
    };
    // The dial cases compare the call id alone, so their expected text has no "|".
    const auto dialFields = [](std::string &fields) {
        IvrDialResult rec;
        const int code = ivrDial(&rec, "1", nullptr, false, nullptr);
        fields = rec.callSid;
        return code;
    };
    struct Case {
        const char *what;
        std::function<int(std::string &)> call;
        // Only the inside of the Response element; the loop adds the outer tags.
        std::string response;
        // A missing or empty statusCode counts as 0. A platform error such as 160032 is returned
        // unchanged, and the fields of that reply are still filled.
        int code;
        std::string fields;
    } cases[] = {
        {"sms, cut to the widths, names without case", smsFields,
         "<statusCode>000000</statusCode><TemplateSMS><SMSMESSAGESID>" + sid40 +
             "</SMSMESSAGESID><dateCreated>" + date25 + "</dateCreated></TemplateSMS>",
         0, sid32 + "|" + date19},
        {"sms, a later element wins, empty ones are passed over", smsFields,
         "<templatesms><smsMessageSid>one</smsMessageSid><dateCreated/></templatesms>"
         "<TemplateSMS><smsMessageSid>two</smsMessageSid></TemplateSMS>",
         0, "two|"},
        {"sms, a platform error still fills the fields", smsFields,
         "<statusCode>160032</statusCode><TemplateSMS><smsMessageSid>m</smsMessageSid>"
         "</TemplateSMS>",
         160032, "m|"},
        {"sms, fields outside the reply element are not read", smsFields,
         "<smsMessageSid>m</smsMessageSid><LandingCall><smsMessageSid>n</smsMessageSid>"
         "</LandingCall>",
         0, "|"},
        {"landing call, spelled in lower case", landingFields,
         "<landingcall><CALLSID>" + sid40 + "</CALLSID><dateCreated>" + date25 +
             "</dateCreated></landingcall>",
         0, sid32 + "|" + date19},
        {"landing call ignores the other call's element", landingFields,
         "<VoiceVerify><callSid>v</callSid></VoiceVerify>", 0, "|"},
        {"voice verification", verifyFields,
         "<VoiceVerify><callSid>v</callSid><dateCreated>d</dateCreated></VoiceVerify>"
         "<LandingCall><callSid>l</callSid></LandingCall>",
         0, "v|d"},
        {"dial, an empty statusCode passed over, cut to the width", dialFields,
         "<statusCode/><CALLSID>" + sid40 + "</CALLSID>", 0, sid32},
        {"dial, a nested call id is not read", dialFields,
         "<Dial><callSid>nested</callSid></Dial><callSid/>", 0, ""},
        {"dial, a later call id wins", dialFields, "<callSid>a</callSid><callSid>b</callSid>", 0,
         "b"},
    };
    for (const auto &c : cases) {
        std::string fields;
        // The lambda fills `fields` by reference while this statement runs, so the comparison with
        // the expected text has to come after it.
        EXPECT_EQ(c.code, against(okReply("<Response>" + c.response + "</Response>"),
                                  [&] { return c.call(fields); }))
            << c.what;
        EXPECT_EQ(c.fields, fields) << c.what;
    }
    // The log is read once after all cases, and each expected line comes from one of them.
    // "dateCreated=d,callSid=v" is from the voice verification case and also shows that the
    // LandingCall element beside it was ignored.
    const std::string log = logText();
    const std::string expected[] = {
        "TRestClient::synSendTemplateSMS" + kWideComma +
            "statusCode=0,statusMsg=,dateCreated=" + date19 + ",smsMessageSid=" + sid32,
        "TRestClient::synLandingCalls" + kWideComma +
            "statusCode=0,statusMsg=,dateCreated=" + date19 + ",callSid=" + sid32,
        "TRestClient::synVoiceVerifyCode" + kWideComma +
            "statusCode=0,statusMsg=,dateCreated=d,callSid=v",
        "TRestClient::synIvrDial" + kWideComma + "statusCode=0,statusMsg=,callSid=" + sid32,
    };
    for (const auto &line : expected) EXPECT_NE(std::string::npos, log.find(logLine(line))) << line;
}

// The common lines of the course whose thresholds differ between operations;
// each call puts `to` (or the number) into its body.
struct ThresholdCase {
    // The name as it starts the operation's log lines, so the same table can build both the coding
    // error line and the HTTP status line.
    const char *name;
    // True means that the line appears at level 1 as well; false means that it is absent at level
    // 1 and present at level 2.
    bool always;  // else threshold 1
    std::function<int(const char *to)> call;
};

const ThresholdCase kThresholdCases[] = {
    {"TRestClient::synSendTemplateSMS", false,
     [](const char *to) { return sms(to, "1", nullptr, 0); }},
    {"TRestClient::synLandingCalls", false,
     [](const char *to) { return landing(to, nullptr, nullptr, 1); }},
    {"TRestClient::synVoiceVerifyCode", true, [](const char *to) { return verify(to, "1", 1); }},
    {"TRestClient::synIvrDial", true,
     [](const char *to) { return dial(to, nullptr, false, nullptr); }},
};

// Two lengths are tried because the limit applies to the body and to the finished request. A text
// of the full limit is too long once its tags are added; one 200 bytes shorter leaves room for the
// tags but not for the headers.
TEST_F(MessagingTest, RequestsBeyondTheLimitAreNotSent) {
    const std::string huge(XmlBody::kRequestTextLimit, 't');
    // The body fits, the request with its headers does not.
    const std::string nearly(XmlBody::kRequestTextLimit - 200, 't');
    ScriptedServer server(Script().send(okReply("<Response/>")));
    for (const auto &c : kThresholdCases) {
        for (const std::string *to : {&huge, &nearly}) {
            for (const int level : {1, 2}) {
                configure(server.port());
                setLogLevel(level);
                // The same line is written again on later rounds, so the search starts where the
                // log ended before this call. Without the offset, the shorter text at level 1
                // would find the line that the longer one left at level 2.
                const std::size_t before = logText().size();
                EXPECT_EQ(QUILVO_ERR_CODING, c.call(to->c_str())) << c.name;
                const std::string line = logLine(std::string(c.name) + ",coding error,ret=171311");
                const bool logged = logText().find(line, before) != std::string::npos;
                // For SMS this expects no line at level 1 and one at level 2; for the dial it
                // expects the line at both. The returned code is the same whether or not the line
                // is written.
                EXPECT_EQ(c.always || level == 2, logged) << line << " at level " << level;
            }
        }
    }
    EXPECT_EQ(0, server.connections());
}

// An HTTP status other than 200 becomes the return value itself, here 500. The level is set before
// `against`, whose configure does not change it.
TEST_F(MessagingTest, HttpStatusLineAtEachOperationsThreshold) {
    for (const auto &c : kThresholdCases) {
        for (const int level : {1, 2}) {
            setLogLevel(level);
            const std::size_t before = logText().size();
            EXPECT_EQ(500, against(testing_support::httpReply("500 Internal Server Error", ""),
                                   [&] { return c.call("t"); }))
                << c.name;
            const std::string line = logLine(std::string(c.name) + ",http code=500");
            const bool logged = logText().find(line, before) != std::string::npos;
            EXPECT_EQ(c.always || level == 2, logged) << line << " at level " << level;
        }
    }
}

// The code must go out in the request but stay out of the log, although the log holds two copies
// of that request. A nonzero platform code is used because it brings out the line that quotes the
// request.
TEST_F(MessagingTest, TheVerificationCodeNeverReachesTheLog) {
    const int code = against(
        okReply("<Response><statusCode>112310</statusCode><statusMsg>m</statusMsg></Response>"),
        [] { return verify("t", "246810", 2); });
    EXPECT_EQ(112310, code);
    EXPECT_NE(std::string::npos, bodyOf(m_request).find("<verifyCode>246810</verifyCode>"))
        << "the request itself carries the code";
    const std::string log = logText();
    EXPECT_EQ(std::string::npos, log.find("246810")) << log;
    // Only the start of this line is compared, because the port that follows differs from run to
    // run. The end of the same request is checked separately below.
    EXPECT_NE(std::string::npos, log.find("TRestClient::synVoiceVerifyCode" + kWideComma +
                                          "rest code=112310,req={POST http://127.0.0.1:"));
    EXPECT_NE(std::string::npos, log.find("<appId>a</appId><verifyCode></verifyCode>"
                                          "</VoiceVerify>}\r\n"))
        << "the rest code line shows the request with the code emptied";
    // Without this check the search for the code could pass simply because the transport had
    // logged no request at all.
    EXPECT_NE(std::string::npos, log.find("outputData={POST ")) << "the transport's copy is there";
    EXPECT_NE(std::string::npos,
              log.find(logLine("TRestClient::synVoiceVerifyCode" + kWideComma + "rest codemsg=m")));
}

}  // namespace

namespace {

// The three characters are 6 bytes in GBK and 9 in UTF-8. The request is already UTF-8 when it is
// logged, so it must not go through the host code page conversion again.
TEST_F(MessagingTest, LoggedRequestsShowChineseTextsOnce) {
    const char *data[] = {"\xD1\xE9\xD6\xA4\xC2\xEB"};  // "验证码" in GBK
    TemplateSMSResult rec;
    // The nonzero status code is needed for the second copy: it makes the call log the request in
    // its rest code line, in addition to the transport's own copy.
    const int code = against(okReply("<Response><statusCode>112310</statusCode></Response>"),
                             [&] { return sendTemplateSMS(&rec, "t", "1", data, 1); });
    EXPECT_EQ(112310, code);
    const std::string log = logText();
    // Both copies of the request show the UTF-8 text, not its bytes converted a second time.
    const std::string element = "<data>\xE9\xAA\x8C\xE8\xAF\x81\xE7\xA0\x81</data>";
    const std::size_t first = log.find(element);
    // This has to be an ASSERT: the next search starts at `first` plus the element's length, which
    // would wrap round to a small offset if nothing had been found.
    ASSERT_NE(std::string::npos, first) << log;
    EXPECT_NE(std::string::npos, log.find(element, first + element.size()));
    EXPECT_NE(std::string::npos, log.find("rest code=112310,req={POST"));
}

}  // namespace
