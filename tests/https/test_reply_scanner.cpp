/*
 * Checks where an HTTP reply ends, whether its connection may serve another one, and what is
 * blanked out of XML and request text. The scanner tests feed a reply to one TReplyScanner, whole
 * or in growing pieces, and then read the length, framed end or reuse answer it has worked out.
 * That order matters: complete() has to see the bytes before the other answers are asked for. The
 * blanking tests hold no state and compare text in with text out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "https/ReplyScanner.h"
#include "text/SecretBlanking.h"

namespace {

// Feeds the fragments one read at a time, as the receive loop does; returns
// the index of the fragment after which the reply was complete, or -1.
int completedAfter(const std::vector<std::string> &fragments, long long *contentLength = nullptr) {
    // One scanner serves the whole reply, so what it learned from earlier reads has to stay right
    // when more bytes arrive.
    TReplyScanner scanner;
    std::string received;
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        // The scanner is handed everything received so far, not just the new fragment. Appending
        // can move the string's storage, so data() is taken again for each call.
        received += fragments[i];
        if (scanner.complete(received.data(), received.size())) {
            if (contentLength != nullptr) *contentLength = scanner.contentLength();
            return static_cast<int>(i);
        }
    }
    // Reported for unfinished replies too, which lets a row tell a reply with no length (-1) from
    // one still waiting for its body.
    if (contentLength != nullptr) *contentLength = scanner.contentLength();
    return -1;
}

// A length may be used only once its line has ended. In the row whose value is split, the first
// read ends in Content-Length:1 and the next begins with 2, so the length is 12 and the reply
// completes at index 3, when the twelve body bytes arrive. Taking the 1 early would end it too
// soon.
TEST(ReplyScanner, CompletesOnContentLengthWhereverTheReadsSplit) {
    struct Case {
        const char *name;
        std::vector<std::string> fragments;
        int completeAfter;
        // Stays -1 when no length governs the reply, including when chunked coding overrides a
        // Content-Length that was sent.
        long long contentLength;
    };
    const std::vector<Case> cases = {
        {"one read", {"HTTP/1.1 200 OK\r\nContent-Length:3\r\n\r\nabc"}, 0, 3},
        {"body in a later read", {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nab", "c"}, 1, 3},
        {"name split", {"HTTP/1.1 200 OK\r\nConte", "nt-Length:2\r\n\r\nxy"}, 1, 2},
        {"value split before its line end",
         {"HTTP/1.1 200 OK\r\nX:1\r\nContent-Length:1", "2\r", "\n\r\n", "0123456789ab"},
         3,
         12},
        {"line break split", {"HTTP/1.1 200 OK\r", "\ncontent-length:0\r\n\r", "\n"}, 2, 0},
        {"lower case", {"HTTP/1.1 200 OK\r\ncontent-length:1\r\n\r\nz"}, 0, 1},
        {"not on the status line", {"Content-Length:0\r\n\r\n"}, -1, -1},
        {"none: until close", {"HTTP/1.1 200 OK\r\nA:b\r\n\r\nbody"}, -1, -1},
        {"a body line is not a header",
         {"HTTP/1.1 200 OK\r\nA:b\r\n\r\nx", "\r\nContent-Length:0\r\n\r\n"},
         -1,
         -1},
        {"negative counts as none left", {"HTTP/1.1 200 OK\r\nContent-Length:-4\r\n\r\n"}, 0, 0},
        {"bare line feeds", {"HTTP/1.1 200 OK\nContent-Length:2\n\nok"}, 0, 2},
        {"bare line feed blank line split", {"HTTP/1.1 200 OK\nContent-Length:0\n", "\n"}, 1, 0},
        {"chunked wins over content-length",
         {"HTTP/1.1 200 OK\r\nContent-Length:2\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok",
          "\r\n0\r\n\r\n"},
         1,
         -1},
    };
    for (const Case &c : cases) {
        long long contentLength = 0;
        EXPECT_EQ(c.completeAfter, completedAfter(c.fragments, &contentLength)) << c.name;
        EXPECT_EQ(c.contentLength, contentLength) << c.name;
    }
}

// A chunked reply ends with its trailers, however the reads cut it; one that
// cannot be decoded ends at once rather than at the close.
TEST(ReplyScanner, ChunkedRepliesEndAfterTheirTrailers) {
    // It is 17 bytes of status line and then the coding header, so the cut at 20 in a row below
    // falls inside the header's name, after Tra.
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char *name;
        std::vector<std::string> fragments;
        int completeAfter;
    };
    // Chunk sizes are hexadecimal: 200000 is 2097152 bytes, refused as soon as the size line is
    // read, without waiting for the data. In the row split everywhere, the zero chunk is not yet
    // the end; the trailer line follows, and only the empty line at index 4 completes the reply.
    // The bad size zz completes its row at index 1, so the fragment after it is never fed.
    const std::vector<Case> cases = {
        {"one read", {head + "3\r\nabc\r\n0\r\n\r\n"}, 0},
        {"split everywhere", {head + "3\r", "\nab", "c\r\n0", "\r\nX-T: 1\r\n", "\r\n"}, 4},
        {"head and body apart", {head.substr(0, 20), head.substr(20), "0\r\n\r\n"}, 2},
        {"last chunk, trailers pending", {head + "0\r\n", "X-T: 1\r\n"}, -1},
        {"malformed size ends it", {head + "5\r\nhello\r\n", "zz\r\n", "more"}, 1},
        {"past the cap ends it", {head + "200000\r\n", "data"}, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(c.completeAfter, completedAfter(c.fragments)) << c.name;
}

// Where a kept connection's next reply would begin, and whether the reply
// lets the connection be kept at all.
TEST(ReplyScanner, FramedEndAndReuse) {
    // The framed end is an offset from the start of the reply. For the first row that is 17 bytes
    // of status line, 18 of Content-Length line, 2 of blank line and 2 of body, 39 in all; the
    // bytes after it in the second row do not move it. Framing and reuse are separate answers: the
    // HTTP/1.0 reply ends cleanly at 37 and still rules out reuse, as does a Close anywhere in the
    // Connection list.
    struct Case {
        const char *name;
        std::string reply;
        long long framedEnd;  // -1: none
        bool reusable;
    };
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string chunked =
        ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX: 1\r\n\r\n";
    const std::vector<Case> cases = {
        {"content-length", ok + "Content-Length:2\r\n\r\nok", 39, true},
        {"content-length, more bytes after", ok + "Content-Length:2\r\n\r\nokHTTP", 39, true},
        {"chunked with trailers", chunked, static_cast<long long>(chunked.size()), true},
        {"chunked, malformed", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", -1, false},
        {"no length", ok + "\r\nok", -1, false},
        {"connection close", ok + "Connection: Keep-Alive, Close\r\nContent-Length:0\r\n\r\n", 68,
         false},
        {"connection keep-alive", ok + "Connection: keep-alive\r\nContent-Length:0\r\n\r\n", 61,
         true},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length:0\r\n\r\n", 37, false},
    };
    for (const Case &c : cases) {
        TReplyScanner scanner;
        // The result is ignored because some rows, such as the one with no length, never complete;
        // the call is made for the state it leaves in the scanner.
        scanner.complete(c.reply.data(), c.reply.size());
        EXPECT_EQ(c.framedEnd, scanner.framedEnd()) << c.name;
        EXPECT_EQ(c.reusable, scanner.allowsReuse(c.reply.c_str())) << c.name;
    }
}

// Only the content goes; the tags stay as written, attributes included. Names match whole and in
// either case, so tokenId and token.x are kept, while a control character such as \v ends the name
// and token still matches. An element that is never closed loses everything after its start tag.
TEST(SecretBlanking, EmptiesSecretElementsOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<a><token>t0k</token><b>keep</b></a>", "<a><token></token><b>keep</b></a>"},
        {"<verifyCode>1234</verifyCode><subToken>s</subToken><voipPwd>p</voipPwd>",
         "<verifyCode></verifyCode><subToken></subToken><voipPwd></voipPwd>"},
        {"<token>a</token><token>b</token>", "<token></token><token></token>"},
        {"<tokenId>visible</tokenId><token/>", "<tokenId>visible</tokenId><token/>"},
        {"<token x=\"1\">t</token>", "<token x=\"1\"></token>"},
        {"head<voipPwd>cut off", "head<voipPwd>"},
        {"no xml at all: token=1", "no xml at all: token=1"},
        {"<SUBTOKEN>s</SUBTOKEN><VoipPwd>p</voippwd><Token>t</TOKEN>",
         "<SUBTOKEN></SUBTOKEN><VoipPwd></voippwd><Token></TOKEN>"},
        {"<token\v>a</token><token\f>b</token><token.x>keep</token.x><token\x01>c</token>",
         "<token\v></token><token\f></token><token.x>keep</token.x><token\x01></token>"},
        {"< token>a</token><token>c</ token>d</token>", "< token></token><token></token>"},
        // Where the reading is in doubt, the rest of the text goes.
        {"<token a=\"/>\">b</token><x>rest</x>", "<token"},
        {"<verifyCode a=\"1><token\">v</verifyCode><token>t</token>", "<verifyCode"},
        {"<token><![CDATA[x</token>t]]></token>", "<token>"},
        {"<x>keep</x><token>no end", "<x>keep</x><token>"},
    };
    for (const auto &[text, expected] : cases) EXPECT_EQ(expected, blankSecrets(text)) << text;
}

// The sig value is removed only from the request line, up to the next & or space, and
// Authorization only from the headers, up to the line end. The same words after the blank line, or
// ?sig= inside another header, stay. Secret elements in the body are blanked as well, as the POST
// row shows.
TEST(SecretBlanking, RequestCopiesLoseSignatureAndAuthorization) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"GET http://h:1/2013-12-26/Accounts/AC1/AccountInfo?sig=0123ABCD HTTP/1.1\r\n"
         "Accept:application/xml\r\nAuthorization:QUMxOjIw\r\nHost:h:1\r\n\r\n",
         "GET http://h:1/2013-12-26/Accounts/AC1/AccountInfo?sig= HTTP/1.1\r\n"
         "Accept:application/xml\r\nAuthorization:\r\nHost:h:1\r\n\r\n"},
        {"POST /x?a=1&sig=FF&b=2 HTTP/1.1\nauthorization: abc\n\n<token>t</token>",
         "POST /x?a=1&sig=&b=2 HTTP/1.1\nauthorization:\n\n<token></token>"},
        {"GET /x?sig=FF HTTP/1.1\r\n\r\nAuthorization:in the body",
         "GET /x?sig= HTTP/1.1\r\n\r\nAuthorization:in the body"},
        {"GET /x?signal=1 HTTP/1.1\r\nX-Sig: ?sig=keep\r\n\r\n",
         "GET /x?signal=1 HTTP/1.1\r\nX-Sig: ?sig=keep\r\n\r\n"},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(expected, blankRequestSecrets(text)) << text;
    }
}

}  // namespace
