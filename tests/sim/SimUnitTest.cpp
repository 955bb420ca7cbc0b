/*
 * Calls the simulator's parsers, checks and tables directly, with no server running, and compares
 * the results with hand-written expectations. Where a test walks a list of inputs, it adds the
 * input to the failure message, so a broken rule points at the text that broke it. The two tests
 * of time text share one known moment built by mktime, which keeps them independent of the
 * machine's time zone. The body and template tests build their own SimState from Options, so no
 * test depends on another having run.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <ctime>
#include <set>
#include <string>

#include "Authenticator.h"
#include "Operation.h"
#include "RequestBody.h"
#include "RequestTarget.h"
#include "SimState.h"
#include "SimTime.h"
#include "StatusCodes.h"
#include "TextChecks.h"

namespace {

using quilvo_sim::SimStatus;

// 2016-11-03 05:36:27 local time.
std::time_t knownLocalTime() {
    // tm counts years from 1900 and months from 0, so month 10 is November.
    std::tm local{};
    local.tm_year = 2016 - 1900;
    local.tm_mon = 10;
    local.tm_mday = 3;
    local.tm_hour = 5;
    local.tm_min = 36;
    local.tm_sec = 27;
    // With -1 mktime works out itself whether daylight saving applies on that date; a fixed 0 or 1
    // could move the result by an hour in some zones.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

TEST(SimTimestamp, AcceptsOnlyRealLocalTimes) {
    std::time_t expected = knownLocalTime();
    auto parsed = quilvo_sim::parseLocalTimestamp("20161103053627");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(expected, *parsed);
    EXPECT_TRUE(quilvo_sim::parseLocalTimestamp("20160229235959")) << "leap day";

    // The first four have the right length but no real time: 29 February 2015, hour 25, minute 60
    // and day 0. Then come 13 and 15 digits. The ones with a letter, a space or a plus sign are 14
    // characters long again, so a length check alone would let them through, and number parsers
    // such as strtol accept a leading space or sign.
    for (const char *bad :
         {"20150229120000", "20161103250000", "20161103056027", "20161100053627", "2016110305362",
          "201611030536270", "2016110305362x", " 2016110305362", "+2016110305362", ""}) {
        EXPECT_FALSE(quilvo_sim::parseLocalTimestamp(bad)) << bad;
    }
}

TEST(SimRequestTarget, SplitsAbsoluteAndOriginForms) {
    // A null sig means the query must hold no sig at all, while "" means it is there with an empty
    // value; the two must stay distinguishable.
    const struct {
        const char *target;
        const char *path;
        const char *sig;
    } cases[] = {
        {"https://127.0.0.1:8883/2013-12-26/Accounts/AC1/AccountInfo?sig=AB",
         "/2013-12-26/Accounts/AC1/AccountInfo", "AB"},
        {"http://h/2013-12-26/Accounts/AC1/SMS/TemplateSMS?x=1&sig=CD",
         "/2013-12-26/Accounts/AC1/SMS/TemplateSMS", "CD"},
        {"/2013-12-26/Accounts/AC1/AccountInfo?sig=", "/2013-12-26/Accounts/AC1/AccountInfo", ""},
        {"/p", "/p", nullptr},
    };
    for (const auto &c : cases) {
        auto parsed = quilvo_sim::parseRequestTarget(c.target);
        ASSERT_TRUE(parsed) << c.target;
        EXPECT_EQ(c.path, parsed->path) << c.target;
        auto sig = parsed->query.find("sig");
        // This has to be an ASSERT: if sig were expected but absent, the next step would
        // dereference the end iterator.
        ASSERT_EQ(c.sig != nullptr, sig != parsed->query.end()) << c.target;
        if (c.sig) {
            EXPECT_EQ(c.sig, sig->second) << c.target;
        }
    }
    // These are an absolute form with no path after the port, the asterisk form, a scheme other
    // than http or https, and nothing at all.
    for (const char *bad : {"https://127.0.0.1:8883", "*", "ftp://h/x", ""}) {
        EXPECT_FALSE(quilvo_sim::parseRequestTarget(bad)) << bad;
    }
}

TEST(SimRequestTarget, AccountPathNamesAccountAndOperation) {
    auto sms = quilvo_sim::parseAccountPath("/2013-12-26/Accounts/AC1/SMS/TemplateSMS");
    ASSERT_TRUE(sms);
    EXPECT_EQ("AC1", sms->accountSid);
    EXPECT_EQ("SMS/TemplateSMS", sms->operation);
    // %2F, %3f and %20 become a slash, a question mark and a space, with hex digits in either
    // case. The path must be split before it is decoded, or the slash inside the account id would
    // end the segment early.
    auto escaped = quilvo_sim::parseAccountPath("/2013-12-26/Accounts/A%2FC%3f%201/AccountInfo");
    ASSERT_TRUE(escaped) << "the library escapes the account id as one path segment";
    EXPECT_EQ("A/C? 1", escaped->accountSid);
    // Refused in turn: no operation, an empty operation, an empty account, an escape cut short, an
    // escape that is not hex, another version prefix and no version prefix.
    for (const char *bad : {"/2013-12-26/Accounts/AC1", "/2013-12-26/Accounts/AC1/",
                            "/2013-12-26/Accounts//AccountInfo", "/2013-12-26/Accounts/A%2/X",
                            "/2013-12-26/Accounts/A%zz/X", "/2014-01-01/Accounts/AC1/AccountInfo",
                            "/Accounts/AC1/AccountInfo"}) {
        EXPECT_FALSE(quilvo_sim::parseAccountPath(bad)) << bad;
    }
}

// The course every later operation with a body goes through, on an
// operation shaped like the template SMS.
TEST(SimRequestBody, ChecksFormRootElementsAndAppId) {
    quilvo_sim::Operation op;
    op.method = "POST";
    op.path = "SMS/TemplateSMS";
    op.bodyRoot = "TemplateSMS";
    op.requiredElements = {"to", "templateId"};
    // The app id element is named apart from requiredElements, yet a body without it must still
    // report kMissingElement with "appId".
    op.appIdElement = "appId";
    quilvo_sim::Options options;
    options.appIds = {"APP1"};
    quilvo_sim::SimState state(options);
    // Each failing row departs from the first, accepted one. Root names are compared with case, an
    // element that is present but empty counts as missing, and the missing column is filled only
    // for kMissingElement.
    const struct {
        const char *body;
        SimStatus expected;
        const char *missing;
    } cases[] = {
        {"<TemplateSMS><to>1</to><templateId>2</templateId><appId>APP1</appId></TemplateSMS>",
         SimStatus::kOk, ""},
        {"<TemplateSMS><to>1</to>", SimStatus::kMalformedBody, ""},
        {"", SimStatus::kMalformedBody, ""},
        {"<SMS><to>1</to><templateId>2</templateId><appId>APP1</appId></SMS>",
         SimStatus::kWrongBodyRoot, ""},
        {"<templatesms><to>1</to><templateId>2</templateId><appId>APP1</appId></templatesms>",
         SimStatus::kWrongBodyRoot, ""},
        {"<TemplateSMS><templateId>2</templateId><appId>APP1</appId></TemplateSMS>",
         SimStatus::kMissingElement, "to"},
        {"<TemplateSMS><to></to><templateId>2</templateId><appId>APP1</appId></TemplateSMS>",
         SimStatus::kMissingElement, "to"},
        {"<TemplateSMS><to>1</to><templateId>2</templateId></TemplateSMS>",
         SimStatus::kMissingElement, "appId"},
        {"<TemplateSMS><to>1</to><templateId>2</templateId><appId>APP2</appId></TemplateSMS>",
         SimStatus::kUnknownAppId, ""},
    };
    for (const auto &c : cases) {
        // A new document for each row keeps the tree of one body from reaching the check of the
        // next.
        tinyxml2::XMLDocument doc;
        quilvo_sim::BodyCheck check = quilvo_sim::checkRequestBody(op, c.body, state, doc);
        // Comparing the code texts makes a failure print the codes; one side is a std::string so
        // that contents are compared, not pointers.
        EXPECT_EQ(quilvo_sim::statusInfo(c.expected).code,
                  std::string(quilvo_sim::statusInfo(check.status).code))
            << c.body;
        EXPECT_EQ(c.missing, check.missingElement) << c.body;
    }
}

TEST(SimTextChecks, CalendarDatesAreRealDays) {
    // 2000 is a leap year because 400 divides it, while 1900 in the list below is not; year 1 is
    // accepted and year 0 refused.
    for (const char *good : {"20240229", "20000229", "20231231", "00010101", "20230131"}) {
        EXPECT_TRUE(quilvo_sim::isCalendarDate(good)) << good;
    }
    for (const char *bad : {"20230229", "19000229", "20230431", "20231301", "20230001", "20230100",
                            "00000101", "2023011", "202301011", "2023-1-1", "2023010a", ""}) {
        EXPECT_FALSE(quilvo_sim::isCalendarDate(bad)) << bad;
    }
}

TEST(SimTextChecks, Utf8IsWellFormed) {
    // The last two are a four-byte character and U+FFFF, which is a noncharacter but still
    // well-formed.
    for (const char *good : {"", "abc", "测试", "δ", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF"}) {
        EXPECT_TRUE(quilvo_sim::isValidUtf8(good)) << good;
    }
    const char *bad[] = {
        "\xC4\xE3\xBA\xC3",  // GBK
        "\xC0\xAF",          // overlong '/'
        "\xE0\x80\xAF",      // overlong, three bytes
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xE6\xB5",          // cut short
        "\x80",              // a lone continuation
        "\xFF",
    };
    for (const char *text : bad) EXPECT_FALSE(quilvo_sim::isValidUtf8(text)) << text;
}

TEST(SimTime, DateTimeTextHasThePlatformForm) {
    EXPECT_EQ("2016-11-03 05:36:27", quilvo_sim::dateTimeText(knownLocalTime()));
}

TEST(SimTemplates, DefaultIsTemplateOneUnlessConfigured) {
    quilvo_sim::Options options;
    options.appIds = {"A", "B", "C"};
    // A has no entry and falls back to template "1". An entry replaces that default instead of
    // adding to it, so B does not know "1", and the empty entry leaves C with no template. Ids are
    // compared as text: "01" is not "1".
    options.templateIds = {{"B", {"5", "6"}}, {"C", {}}};
    quilvo_sim::SimState state(options);
    const struct {
        const char *app, *templateId;
        bool known;
    } cases[] = {{"A", "1", true},  {"A", "5", false}, {"B", "5", true},  {"B", "6", true},
                 {"B", "1", false}, {"C", "1", false}, {"A", "01", false}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.known, state.knowsTemplate(c.app, c.templateId))
            << c.app << "/" << c.templateId;
    }
}

TEST(SimStatusTable, CodesAreDistinctSixDigitTextsWithMessages) {
    std::set<std::string> seen;
    // The loop includes kLastStatus, so a status placed after it is covered only once kLastStatus
    // moves along.
    for (int i = 0; i <= static_cast<int>(quilvo_sim::kLastStatus); ++i) {
        const auto &info = quilvo_sim::statusInfo(static_cast<SimStatus>(i));
        // Each row carries its own status, which shows up a table whose order has drifted from the
        // enum.
        EXPECT_EQ(static_cast<SimStatus>(i), info.status) << "row missing for status " << i;
        EXPECT_EQ(6u, std::strlen(info.code)) << info.code;
        EXPECT_TRUE(seen.insert(info.code).second) << "duplicate code " << info.code;
        EXPECT_GT(std::strlen(info.message), 0u) << info.code;
    }
}

}  // namespace
