/*
 * Looks up a status code in one constant table and gives its phrase or a ready sentence about it.
 * Both lookups go through findRow and return pointers to string literals, which last for the whole
 * run and must not be freed. A code without a row gives nullptr, and the reply decoder uses that
 * to refuse a reply.
 */
#include "https/http/THttpMessage.h"

namespace {

struct ReasonRow {
    int code;
    const char *phrase;
    const char *errorText;  // what errorText() says of the status
};

// Both arguments must be literals: #code turns the argument into text as written, so a named
// constant would show its name, and phrase is joined to the literals around it. QX_STATUS(404,
// "Not Found") begins "HTTP status 404 (Not Found) from the server".
#define QX_STATUS(code, phrase)                                                                 \
    {                                                                                           \
        code, phrase,                                                                           \
            "HTTP status " #code " (" phrase ") from the server, where only 200 means success." \
    }

// The platform reuses 501 and adds 511 to 513; a code missing here makes a
// reply undecodable.
constexpr ReasonRow kReasonPhrases[] = {
    QX_STATUS(100, "Continue"),
    QX_STATUS(101, "Switching Protocols"),
    QX_STATUS(200, "OK"),
    QX_STATUS(201, "Created"),
    QX_STATUS(202, "Accepted"),
    QX_STATUS(203, "Non-Authoritative Information"),
    QX_STATUS(204, "No Content"),
    QX_STATUS(205, "Reset Content"),
    QX_STATUS(206, "Partial Content"),
    QX_STATUS(300, "Multiple Choices"),
    QX_STATUS(301, "Moved Permanently"),
    QX_STATUS(302, "Found"),
    QX_STATUS(303, "See Other"),
    QX_STATUS(304, "Not Modified"),
    QX_STATUS(305, "Use Proxy"),
    QX_STATUS(307, "Temporary Redirect"),
    QX_STATUS(400, "Bad Request"),
    QX_STATUS(401, "Unauthorized"),
    QX_STATUS(402, "Payment Required"),
    QX_STATUS(403, "Forbidden"),
    QX_STATUS(404, "Not Found"),
    QX_STATUS(405, "Method Not Allowed"),
    QX_STATUS(406, "Not Acceptable"),
    QX_STATUS(407, "Proxy Authentication Required"),
    QX_STATUS(408, "Request Timeout"),
    QX_STATUS(409, "Conflict"),
    QX_STATUS(410, "Gone"),
    QX_STATUS(411, "Length Required"),
    QX_STATUS(412, "Precondition Failed"),
    QX_STATUS(413, "Request Entity Too Large"),
    QX_STATUS(414, "Request-URI Too Long"),
    QX_STATUS(415, "Unsupported Media Type"),
    QX_STATUS(416, "Requested Range Not Satisfiable"),
    QX_STATUS(417, "Expectation Failed"),
    QX_STATUS(500, "Internal Server Error"),
    QX_STATUS(501, "Billing Failed"),
    QX_STATUS(502, "Bad Gateway"),
    QX_STATUS(503, "Service Unavailable"),
    QX_STATUS(504, "Gateway Timeout"),
    QX_STATUS(505, "HTTP Version Not Supported"),
    QX_STATUS(511, "Illegal User Status"),
    QX_STATUS(512, "Exceed Max Downloads Limit"),
    QX_STATUS(513, "Exceed Max Billing Money this Period"),
};

#undef QX_STATUS

// Adding or removing a row must change this number too, so a row lost by accident stops the build.
static_assert(sizeof kReasonPhrases / sizeof kReasonPhrases[0] == 43);

// Rows need no order, as the scan stops at the first equal code. 429 has no row, so the scan runs
// to the end and gives nullptr, as does the 0 that stands for an unreadable status line.
const ReasonRow *findRow(int code) {
    for (const ReasonRow &row : kReasonPhrases) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

}  // namespace

const char *getReasonPhrase(int code) {
    const ReasonRow *row = findRow(code);
    return row ? row->phrase : nullptr;
}

// The sentence was put together at compile time, so no buffer is filled here and calls from
// several threads do not disturb each other.
const char *getStatusErrorText(int code) {
    const ReasonRow *row = findRow(code);
    return row ? row->errorText : nullptr;
}
