/*
 * Checks the HTTP message classes from both ends: requests are built with setters and encoded into
 * a caller's buffer, and response texts are decoded and read back through getters. The encode
 * tests mostly run through two helpers, one that encodes into a prefilled buffer and one that cuts
 * out the clock-dependent Date line so the rest can be compared exactly. Failure tests also pin
 * down what must stay untouched, namely the buffer and the length. The decode tests are table
 * driven, with the expected result code, status, body and content type beside each input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "https/http/THttpRequest.h"
#include "https/http/THttpResponse.h"
#include "support/TempDir.h"

namespace {

// The buffer starts full of 'x' so that the zero byte found after the text must have been written
// by encode. The length leaves that byte out. A failed encode is reported here and gives an empty
// string, so the calling test carries on with a text that matches nothing it expects.
std::string encoded(const THttpRequest &request, int capacity = 4096) {
    std::vector<char> buffer(static_cast<std::size_t>(capacity), 'x');
    int length = -1;
    const int result = request.encode(buffer.data(), capacity, length);
    EXPECT_EQ(THttpRequest::kEncodeOk, result) << "encode failed";
    if (result != THttpRequest::kEncodeOk) return "";
    EXPECT_EQ('\0', buffer[static_cast<std::size_t>(length)]) << "a zero byte follows the text";
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// The Date line changes with the clock; everything else is checked byte for byte.
std::string withoutDate(const std::string &text, std::string *date = nullptr) {
    // The match is 7 characters long, from the line break to the colon, so the value begins at
    // start + 7.
    const std::size_t start = text.find("\r\nDate:");
    if (start == std::string::npos) return text;
    // Searching from start + 2 steps over the line break that precedes Date, which would otherwise
    // be found again.
    const std::size_t end = text.find("\r\n", start + 2);
    if (date != nullptr) *date = text.substr(start + 7, end - start - 7);
    // One of the two line breaks around the Date line is kept, so the header before it and the one
    // after it stay separate lines.
    return text.substr(0, start) + text.substr(end);
}

// Fixes the header order and the lack of a space after each colon. With no body or content type
// set, the message still carries text/plain and a length of 0.
TEST(HttpRequestEncode, GetWithHeadersAndNoBody) {
    THttpRequest request;
    request.setMethod(HTTP_METHOD_GET);
    request.setUri("https://h:8883/2013-12-26/Accounts/a/AccountInfo?sig=AB");
    request.setAccept("application/xml");
    request.setAuthorization("QUJD");
    request.setHost("h:8883");
    std::string date;
    EXPECT_EQ(
        "GET https://h:8883/2013-12-26/Accounts/a/AccountInfo?sig=AB HTTP/1.1"
        "\r\nAccept:application/xml\r\nAuthorization:QUJD\r\nHost:h:8883\r\n"
        "Connection:close\r\nContent-Type:text/plain\r\nContent-Length:0\r\n\r\n",
        withoutDate(encoded(request), &date));
    // regex_match must cover the whole value, so this also proves a fixed width of 24 characters,
    // as in "Thu Dec 26 12:00:00 2013", with no comma and no time zone.
    EXPECT_TRUE(
        std::regex_match(date, std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
                                          "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                          "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}")))
        << "Date:" << date;
}

TEST(HttpRequestEncode, KeepAliveChangesOnlyTheConnectionValue) {
    THttpRequest request;
    request.setMethod(HTTP_METHOD_GET);
    request.setUri("/q");
    request.setHost("h:1");
    request.setKeepAlive(true);
    EXPECT_EQ(
        "GET /q HTTP/1.1\r\nHost:h:1\r\nConnection:keep-alive\r\nContent-Type:text/plain\r\n"
        "Content-Length:0\r\n\r\n",
        withoutDate(encoded(request)));
    // The same object is encoded again, which shows that the flag is read at each encode and can
    // be switched back.
    request.setKeepAlive(false);
    EXPECT_EQ(
        "GET /q HTTP/1.1\r\nHost:h:1\r\nConnection:close\r\nContent-Type:text/plain\r\n"
        "Content-Length:0\r\n\r\n",
        withoutDate(encoded(request)));
}

TEST(HttpRequestEncode, BodiesAndTrimmedValues) {
    struct Case {
        const char *name;
        std::string body;
        int setLength;
        const char *contentType;
        std::string expectedTail;
    };
    // The explicit length keeps the bytes behind the zero; without it the string would end at
    // "ab".
    const std::string zeroInside("ab\0cd", 5);
    // A length of -1 means the body is measured up to its zero byte, giving 8 for "<a>1</a>". A
    // length of 0 sends no body even though text was passed. A content type of blanks only trims
    // to an empty value, and the header is then sent empty instead of falling back to text/plain.
    const std::vector<Case> cases = {
        {"zero-terminated", "<a>1</a>", -1, "  application/xml \r\n",
         "Content-Type:application/xml\r\nContent-Length:8\r\n\r\n<a>1</a>"},
        {"zero byte inside", zeroInside, 5, "  x ",
         "Content-Type:x\r\nContent-Length:5\r\n\r\n" + zeroInside},
        {"length zero", "ignored", 0, "\t\t", "Content-Type:\r\nContent-Length:0\r\n\r\n"},
    };
    for (const Case &c : cases) {
        THttpRequest request;
        request.setMethod(HTTP_METHOD_POST);
        request.setUri("/u");
        // The second setData must replace this body completely, both its bytes and its length.
        request.setData("earlier body", -1);
        request.setData(c.body.data(), c.setLength);
        request.setContentType(c.contentType);
        const std::string text = withoutDate(encoded(request));
        EXPECT_EQ("POST /u HTTP/1.1\r\nConnection:close\r\n" + c.expectedTail, text) << c.name;
    }
}

// The checks have an order: method first, then URI, then room. Each step supplies just what the
// previous error asked for. With the 400-byte body the headers take 116 bytes, so the text needs
// 516 and cannot fit in 512.
TEST(HttpRequestEncode, FailsWithoutMethodUriOrRoom) {
    THttpRequest request;
    char buffer[512];
    std::memset(buffer, 'x', sizeof buffer);
    // 77 is a marker that no call here would produce by chance, so finding it later shows that the
    // length was not stored.
    int length = 77;
    EXPECT_EQ(THttpRequest::kEncodeNoMethod, request.encode(buffer, sizeof buffer, length));
    request.setMethod(HTTP_METHOD_DELETE);
    EXPECT_EQ(THttpRequest::kEncodeNoUri, request.encode(buffer, sizeof buffer, length));
    request.setUri("/u");
    request.setData(std::string(400, 'b').c_str(), -1);
    EXPECT_EQ(THttpRequest::kEncodeTooLong, request.encode(buffer, sizeof buffer, length));
    EXPECT_EQ(77, length) << "no length is stored on failure";
    EXPECT_EQ(std::string(sizeof buffer, 'x'), std::string(buffer, sizeof buffer))
        << "nothing is written on failure";

    // The size measured here holds for the later calls because the Date value has a fixed width,
    // even if the clock moves on between them.
    const std::string whole = encoded(request);
    const int exact = static_cast<int>(whole.size()) + 1;
    EXPECT_EQ(THttpRequest::kEncodeTooLong, request.encode(buffer, exact - 1, length))
        << "the zero byte needs room too";
    std::vector<char> fits(static_cast<std::size_t>(exact));
    EXPECT_EQ(THttpRequest::kEncodeOk, request.encode(fits.data(), exact, length));
}

// A line break inside the target or a value would start a header (or a
// request) of its own on the wire.
TEST(HttpRequestEncode, RefusesLineBreaksInTargetAndValues) {
    using Setter = void (THttpRequest::*)(const char *);
    const std::vector<std::pair<const char *, Setter>> fields = {
        {"uri", &THttpRequest::setUri},
        {"accept", &THttpRequest::setAccept},
        {"authorization", &THttpRequest::setAuthorization},
        {"host", &THttpRequest::setHost},
        {"content type", &THttpRequest::setContentType},
    };
    for (const auto &[name, setter] : fields) {
        // The breaks sit in the middle of the value, where trimming cannot remove them. A lone
        // carriage return or line feed is refused just like the pair.
        for (const char *value : {"a\r\nX-Injected: 1", "a\nb", "a\rb"}) {
            THttpRequest request;
            request.setMethod(HTTP_METHOD_GET);
            // A valid URI comes first so that the other fields get past the missing-URI check; the
            // uri row overwrites it.
            request.setUri("/u");
            (request.*setter)(value);
            char buffer[512];
            std::memset(buffer, 'x', sizeof buffer);
            int length = 77;
            EXPECT_EQ(THttpRequest::kEncodeLineBreak, request.encode(buffer, sizeof buffer, length))
                << name;
            EXPECT_EQ(77, length) << name;
            EXPECT_EQ('x', buffer[0]) << name << ": nothing is written";
        }
    }
    THttpRequest trimmed;
    trimmed.setMethod(HTTP_METHOD_GET);
    trimmed.setUri("/u");
    trimmed.setHost("h:1\r\n");
    EXPECT_NE("", encoded(trimmed)) << "a line break that trimming removes is harmless";
}

TEST(HttpMessage, TrimAndSettersOwnTrimmedCopies) {
    char text[] = "  a ";
    EXPECT_STREQ("a", trim(text));
    // Trimming removes control bytes up to 0x1f as well as spaces, but only at the ends: the inner
    // tab stays, and so does 0x7f. Bytes from 128 up are negative where char is signed, so a plain
    // signed comparison with the space would wrongly strip them.
    char controls[] = "\x01\x1f \xe4\xb8\xad\t\x7f\r\n";
    EXPECT_STREQ("\xe4\xb8\xad\t\x7f", trim(controls)) << "bytes of 128 and above stay";
    char blanks[] = " \t ";
    EXPECT_STREQ("", trim(blanks));

    THttpRequest request;
    std::string host = " h:1 ";
    request.setHost(host.c_str());
    host[1] = 'X';
    EXPECT_STREQ("h:1", request.getHost()) << "the caller's text is copied";
    std::string uri = " /u ";
    request.setUri(uri.c_str());
    EXPECT_STREQ(" /u ", request.getUri()) << "the URI is not trimmed";
    // Fields that were never set read as null, and the numeric ones as -1, which keeps "no body"
    // distinct from a length of 0.
    EXPECT_EQ(nullptr, request.getAccept());
    EXPECT_EQ(-1, request.getDataLength());
    EXPECT_EQ(-1, request.getMethod());
}

TEST(HttpMessage, NullArgumentsAreProgrammingErrors) {
    testing_support::ScopedTempDir dir;
    THttpRequest request;
    request.setHost("h");
#ifndef NDEBUG
    // The threadsafe style runs the test binary anew for each death check instead of continuing in
    // a forked copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second argument is a pattern searched for in the error output, here the text of the
    // failed assertion. It must therefore follow the asserted expression letter for letter,
    // including odd spelling and uneven spacing.
    EXPECT_DEATH(request.setHost(nullptr), "strHost");
    EXPECT_DEATH(request.setAuthorization(nullptr), "strAuthorizaionData");
    EXPECT_DEATH(request.setData(nullptr, 3), "data");
    EXPECT_DEATH(request.setMethod(static_cast<HTTP_METHOD>(7)),
                 "method == HTTP_METHOD_GET \\|\\| method == HTTP_METHOD_PUT \\|\\| "
                 "method==HTTP_METHOD_DELETE\\|\\| method==HTTP_METHOD_POST");
#else
    // With assertions compiled out, a null clears the "h" set above instead of keeping it, and the
    // failure goes to the log.
    request.setHost(nullptr);
    EXPECT_EQ(nullptr, request.getHost()) << "the field stays none";
    request.setMethod(static_cast<HTTP_METHOD>(7));
    EXPECT_EQ(-1, request.getMethod());
    const std::string log = testing_support::logText();
    EXPECT_NE(std::string::npos,
              log.find("[RestClient] THttpMessage::setHost,assertion failed: strHost\r\n"))
        << log;
#endif
}

// The phrases are partly the service's own: 501 reads "Billing Failed" where standard HTTP has
// "Not Implemented". The table matters beyond display, since decode rejects a status that has no
// phrase.
TEST(HttpReasonPhrase, TableEdges) {
    const std::vector<std::pair<int, const char *>> known = {
        {100, "Continue"},
        {200, "OK"},
        {307, "Temporary Redirect"},
        {501, "Billing Failed"},
        {505, "HTTP Version Not Supported"},
        {511, "Illegal User Status"},
        {512, "Exceed Max Downloads Limit"},
        {513, "Exceed Max Billing Money this Period"},
    };
    for (const auto &[code, phrase] : known) {
        ASSERT_NE(nullptr, getReasonPhrase(code)) << code;
        EXPECT_STREQ(phrase, getReasonPhrase(code)) << code;
    }
    // These codes lie just outside known ones, such as 99, 506, 510 and 514, or in gaps between
    // them. The answer is null, not an empty phrase.
    for (int code : {0, 99, 102, 306, 418, 429, 506, 510, 514}) {
        EXPECT_EQ(nullptr, getReasonPhrase(code)) << code;
    }
}

// On a negative result the status is expected to stay 0 and the body to be none. A null
// contentType means the value is not checked, not that it must be absent.
struct DecodeCase {
    const char *name;
    std::string text;
    int result;
    int status;
    const char *body;  // nullptr: none
    const char *contentType;
};

TEST(HttpResponseDecode, Cases) {
    const std::string bigHeader = "X-Pad:" + std::string(10240, 'p') + "\r\n";
    // This ends after one complete header line, so a case adds either a bare line break to close
    // the headers or another header first.
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n";
    // Content-Length cuts the body, so 5 turns "helloEXTRA" into "hello", while 99 is clipped to
    // the 3 bytes present. Without it the body runs to the end. In the lone carriage return case
    // both headers form one bad line that is dropped, so the length of 1 never applies and all of
    // "xyz" is kept. Chunked coding beats Content-Length only when it is the last coding listed; a
    // bad size or a missing final chunk fails the whole message with -7.
    const std::vector<DecodeCase> cases = {
        {"content-length", "HTTP/1.1 200 OK\r\nContent-Length:5\r\n\r\nhelloEXTRA", 0, 200, "hello",
         nullptr},
        {"no content-length", "HTTP/1.1 200 OK\r\nContent-Type: text/xml \r\n\r\n<a/>\r\nmore", 0,
         200, "<a/>\r\nmore", "text/xml"},
        {"header names in capitals",
         "HTTP/1.1 200 OK\r\nCONTENT-TYPE:a/b\r\nCONTENT-LENGTH: 2\r\n\r\nxyz", 0, 200, "xy",
         "a/b"},
        {"content-length zero", "HTTP/1.1 200 OK\r\nContent-Length:0\r\n\r\nabc", 0, 200, nullptr,
         nullptr},
        {"content-length past the end", "HTTP/1.1 200 OK\r\nContent-Length:99\r\n\r\nabc", 0, 200,
         "abc", nullptr},
        {"501 is known", "HTTP/1.1 501 Billing Failed\r\n\r\n", 0, 501, nullptr, nullptr},
        {"418 is not", "HTTP/1.1 418 Teapot\r\nContent-Length:1\r\n\r\nx", -3, 0, nullptr, nullptr},
        {"no status code", "garbage\r\n\r\n", -3, 0, nullptr, nullptr},
        {"no blank line", "HTTP/1.1 200 OK\r\nContent-Length:1\r\n", -5, 0, nullptr, nullptr},
        {"headers too long", "HTTP/1.1 200 OK\r\n" + bigHeader + "\r\nx", -6, 0, nullptr, nullptr},
        {"lone carriage return drops its line",
         "HTTP/1.1 200 OK\r\nContent-Type:a\rContent-Length:1\r\n\r\nxyz", 0, 200, "xyz", nullptr},
        {"chunked", chunkedHead + "\r\n4\r\n<a/>\r\n0\r\n\r\n", 0, 200, "<a/>", nullptr},
        {"chunked wins over content-length",
         chunkedHead + "Content-Length: 3\r\n\r\n4\r\n<a/>\r\n0\r\n\r\n", 0, 200, "<a/>", nullptr},
        {"chunked last of several codings",
         "HTTP/1.1 200 OK\r\ntransfer-encoding: gzip, CHUNKED\r\n\r\n1\r\nz\r\n0\r\n\r\n", 0, 200,
         "z", nullptr},
        {"chunked not last: read to the end",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\nraw", 0, 200, "raw", nullptr},
        {"chunked, empty body", chunkedHead + "\r\n0\r\n\r\n", 0, 200, nullptr, nullptr},
        {"chunked, malformed size", chunkedHead + "\r\nzz\r\n<a/>\r\n0\r\n\r\n", -7, 0, nullptr,
         nullptr},
        {"chunked, cut short", chunkedHead + "\r\n4\r\n<a/>\r\n", -7, 0, nullptr, nullptr},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Type: text/xml\nContent-Length: 2\n\nokMORE",
         0, 200, "ok", "text/xml"},
        {"mixed line ends", "HTTP/1.1 404 Not Found\r\nContent-Length:2\n\r\nno", 0, 404, "no",
         nullptr},
        {"bare line feeds, chunked", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n2\nok\n0\n\n",
         0, 200, "ok", nullptr},
    };
    for (const DecodeCase &c : cases) {
        THttpResponse response;
        EXPECT_EQ(c.result, response.decode(c.text.c_str(), static_cast<int>(c.text.size())))
            << c.name;
        EXPECT_EQ(c.status, response.getStatusCode()) << c.name;
        if (c.body == nullptr) {
            EXPECT_EQ(nullptr, response.getData()) << c.name;
        } else {
            // This comparison reads up to a zero byte, so the body must be terminated at its own
            // end, even when more input follows it.
            EXPECT_STREQ(c.body, response.getData()) << c.name;
        }
        if (c.contentType != nullptr) {
            EXPECT_STREQ(c.contentType, response.getContentType()) << c.name;
        }
    }
}

TEST(HttpResponseDecode, RecognisedHeadersAndBinaryBody) {
    // The body holds a zero byte, so it is checked by length and bytes; a C string comparison
    // would stop after "a".
    const std::string body("a\0b", 3);
    const std::string text =
        "HTTP/1.1 200 OK\r\nagent: ag \r\nUser-Agent:ua\r\nAuthorization:  au\r\n"
        "x-up-calling-line-id:139\r\nContent-Length:3\r\n\r\n" +
        body;
    THttpResponse response;
    ASSERT_EQ(0, response.decode(text.c_str(), static_cast<int>(text.size())));
    EXPECT_STREQ("ag", response.getAgent());
    EXPECT_STREQ("ua", response.getUserAgent());
    EXPECT_STREQ("au", response.getAuthorization());
    EXPECT_STREQ("139", response.getMobileNum());
    // This has to stop the test on a mismatch, because the next line reads 3 bytes from the data.
    ASSERT_EQ(3, response.getDataLength());
    EXPECT_EQ(body, std::string(response.getData(), 3));
    // A null text is reported as its own error even when the length claims 5 bytes.
    EXPECT_EQ(THttpResponse::kDecodeNoText, response.decode(nullptr, 5));
}

}  // namespace
