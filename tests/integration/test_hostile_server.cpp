// Servers that misbehave in every way we could think of, against all nine
// operations: each call returns within its time bound, a reply that cannot
// be used gives a non-zero code, and every record text ends within its
// width with the list's array written only within its `offset` entries.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "QuilvoRestSDK.h"
#include "support/HttpReplies.h"
#include "support/OperationProbe.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {

using testing_support::okReply;
using testing_support::Script;
using testing_support::ScriptedServer;

constexpr int kTimeoutMs = 300;
// Hang detection only: generous for sanitizer and valgrind builds.
constexpr auto kBound = std::chrono::milliseconds(kTimeoutMs + 5000);

std::string repeated(const std::string &piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Every element any operation reads, each holding `text`, so one body
// serves all nine operations; the texts of the encoding cases are longer
// than any field, so a copy that forgets its width shows.
std::string everyElement(const std::string &text) {
    const auto e = [&](const char *name) {
        return std::string("<") + name + ">" + text + "</" + name + ">";
    };
    const std::string subAccount = "<SubAccount>" + e("subAccountSid") + e("subToken") +
                                   e("voipAccount") + e("voipPwd") + e("dateCreated") +
                                   e("friendlyName") + "</SubAccount>";
    return "<Response><statusCode>000000</statusCode>" + e("statusMsg") + "<Account>" +
           e("friendlyName") + e("dateCreated") + e("dateUpdated") + e("type") + e("status") +
           e("balance") + "</Account>" + repeated(subAccount, 4) + "<totalCount>4</totalCount>" +
           "<TemplateSMS>" + e("dateCreated") + e("smsMessageSid") + "</TemplateSMS>" +
           "<LandingCall>" + e("dateCreated") + e("callSid") + "</LandingCall>" + "<VoiceVerify>" +
           e("dateCreated") + e("callSid") + "</VoiceVerify>" + e("callSid") + e("downurl") +
           e("token") + "</Response>";
}

std::string head(const std::string &headers) { return "HTTP/1.1 200 OK\r\n" + headers + "\r\n"; }

const std::string kGood = "<Response><statusCode>000000</statusCode></Response>";

enum class Outcome { Fails, Succeeds, Any };

struct Case {
    const char *what;
    Script script;
    Outcome outcome;
    bool tls = false;
};

std::vector<Case> cases() {
    // Twice the receive cap, in one element, so the cut leaves broken XML.
    const std::string overMiB = "<Response><statusMsg>" + std::string(2 << 20, 'a');
    const std::string deep = "<Response>" + repeated("<a>", 10000) + repeated("</a>", 10000) +
                             "<statusCode>000000</statusCode></Response>";
    const std::string entities =
        "<!DOCTYPE Response [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
        "<Response><statusCode>000000</statusCode><statusMsg>" +
        repeated("&amp;&lt;&#x4E2D;&#20013;&b;", 20000) + "</statusMsg>" +
        everyElement(repeated("&quot;&#x10FFFF;&#0;", 50)).substr(10);
    // A ServerHello's first bytes, then a close with the ClientHello unread:
    // the kernel answers that with a reset.
    const std::string helloStart("\x16\x03\x03\x00\x40\x02\x00\x00", 8);
    return {
        {"silent after accept", Script().holdUntilStopped(), Outcome::Fails},
        {"a byte a second", Script().drip(okReply(kGood), 1000), Outcome::Fails},
        {"close mid-header", Script().send("HTTP/1.1 200 OK\r\nContent-Le"), Outcome::Fails},
        {"close mid-body",
         Script().send(head("Content-Length: 200\r\n") + "<Response><statusCode>0"),
         Outcome::Fails},
        // A length of 0 or less, or none that reads as a number, means no body.
        {"Content-Length negative", Script().send(head("Content-Length: -5\r\n") + kGood),
         Outcome::Fails},
        // Framing the server got wrong but a body that may still be whole: the
        // code is not the point, surviving it is.
        {"Content-Length huge",
         Script().send(head("Content-Length: 99999999999999999999999\r\n") + kGood), Outcome::Any},
        {"Content-Length not a number", Script().send(head("Content-Length: ten\r\n") + kGood),
         Outcome::Fails},
        {"Content-Length repeated, different",
         Script().send(head("Content-Length: 10\r\nContent-Length: 52\r\n") + kGood), Outcome::Any},
        {"a reply over 1 MiB", Script().send(head("") + overMiB), Outcome::Fails},
        {"over 1 MiB and never closing", Script().send(head("") + overMiB).holdUntilStopped(),
         Outcome::Fails},
        {"headers past 10 KiB",
         Script().send(head("X-Pad: " + std::string(12000, 'p') + "\r\n") + kGood), Outcome::Fails},
        {"chunk size that overflows",
         Script().send(head("Transfer-Encoding: chunked\r\n") +
                       "fffffffffffffffffffff1\r\n<Response/>\r\n0\r\n\r\n"),
         Outcome::Fails},
        {"chunk size past int",
         Script().send(head("Transfer-Encoding: chunked\r\n") + "80000000\r\n" + kGood),
         Outcome::Fails},
        {"invalid UTF-8 in every text",
         Script().send(okReply(everyElement(repeated("\xFF\xFE\xC3\x28\xE2\x82", 60) + "\xF0"))),
         Outcome::Succeeds},
        {"GBK in every text",
         Script().send(okReply(everyElement(repeated("\xB3\xC9\xB9\xA6", 60) + "\xB3"))),
         Outcome::Succeeds},
        {"XML nested 10,000 deep", Script().send(okReply(deep)), Outcome::Fails},
        {"entity-heavy XML", Script().send(okReply(entities)), Outcome::Succeeds},
        {"a second Response",
         Script().send(okReply(kGood + "<Response><statusCode>112310</statusCode></Response>")),
         Outcome::Succeeds},
        {"TLS: reset mid-handshake", Script().skipRequest().send(helloStart), Outcome::Fails, true},
        {"TLS: garbage for a handshake",
         Script().skipRequest().send("HTTP/1.1 400 Bad Request\r\n\r\n"), Outcome::Fails, true},
        {"TLS: silent in the handshake", Script().skipRequest().holdUntilStopped(), Outcome::Fails,
         true},
    };
}

class HostileServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QUILVO_OK, setTimeout(kTimeoutMs)); }
    void TearDown() override {
        unInit();
        setTimeout(30000);
    }

    testing_support::ScopedTempDir m_dir;
};

TEST_F(HostileServerTest, EveryOperationSurvivesEveryServer) {
    const testing_support::ProbeArguments arguments{
        {"friendly", "20161110", "1", "a", "b", "c", "d", "e", "f", "g", "h"}, 3, true};
    for (const Case &c : cases()) {
        ScriptedServer server(c.script);
        ASSERT_EQ(QUILVO_OK, init(c.tls ? "https://127.0.0.1" : "http://127.0.0.1", server.port()));
        ASSERT_EQ(QUILVO_OK, setAccount("AC1", "hostile-token"));
        ASSERT_EQ(QUILVO_OK, setAppId("app1"));
        for (int op = 0; op < testing_support::kOperationCount; ++op) {
            const char *name = testing_support::kOperationNames[op];
            const auto start = std::chrono::steady_clock::now();
            const testing_support::ProbeResult probe =
                testing_support::probeOperation(op, arguments);
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_LT(took, kBound) << c.what << ": " << name;
            EXPECT_EQ("", probe.fault) << c.what << ": " << name;
            if (c.outcome == Outcome::Fails) {
                EXPECT_NE(QUILVO_OK, probe.code) << c.what << ": " << name;
            } else if (c.outcome == Outcome::Succeeds) {
                EXPECT_EQ(QUILVO_OK, probe.code) << c.what << ": " << name;
            }
        }
    }
}

}  // namespace
