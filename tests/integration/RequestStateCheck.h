// What the library tells a host after a failed send, read right after it:
// the code, how far the request got, whether its reply refused it, the row
// class the batch gives it and how many tries the retry lines show.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "QuilvoRestSDK.h"
#include "RowOutcome.h"
#include "support/HttpReplies.h"

namespace testing_support {

using quilvo_cli::RowState;

constexpr int kNone = QUILVO_REQUEST_NONE;
constexpr int kNotSent = QUILVO_REQUEST_NOT_SENT;
constexpr int kMaybeSent = QUILVO_REQUEST_MAYBE_SENT;
constexpr int kAnswered = QUILVO_REQUEST_ANSWERED;

inline const char *rowName(RowState state) {
    switch (state) {
        case RowState::kAccepted:
            return "accepted";
        case RowState::kFailed:
            return "failed";
        case RowState::kUnknown:
            return "unknown";
        default:
            return "sending";
    }
}

inline std::string platformReply(const std::string &status, const std::string &extraHeaders,
                                 const std::string &statusCode) {
    const std::string body = "<Response><statusCode>" + statusCode +
                             "</statusCode><statusMsg>m</statusMsg><TemplateSMS><smsMessageSid>"
                             "sid1</smsMessageSid></TemplateSMS></Response>";
    return "HTTP/1.1 " + status + "\r\n" + extraHeaders +
           "Content-Type:application/xml\r\nContent-Length:" + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// The library's lines that say a try is made again, through its log callback.
class RetryLines {
public:
    RetryLines() { setLogCallback(&RetryLines::collect, this); }
    ~RetryLines() { setLogCallback(nullptr, nullptr); }
    RetryLines(const RetryLines &) = delete;
    RetryLines &operator=(const RetryLines &) = delete;

    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> lines;
        lines.swap(m_lines);
        return lines;
    }

private:
    static void collect(int threshold, const char *, const char *line, void *user) {
        auto *self = static_cast<RetryLines *>(user);
        if (threshold != 2 || std::string(line).find(",retry ") == std::string::npos) return;
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_lines.push_back(line);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

struct Expected {
    int code;
    int state;
    bool refused;
    RowState row;
    int tries;
};

// One template SMS and what a host can read after it.
inline void sendAndCheck(const char *what, const Expected &want, RetryLines &lines) {
    TemplateSMSResult rec{};
    const char *datas[] = {"1"};
    const int code = sendTemplateSMS(&rec, "13800000000", "1", datas, 1);
    const std::string detail = errorDetail();
    const int state = lastRequestState();
    const bool refused = lastRequestRefused() != 0;
    const RowState row = quilvo_cli::rowStateOf({code, state, refused});
    const int tries = static_cast<int>(lines.take().size()) + 1;
    EXPECT_EQ(want.code, code) << what << ": " << detail;
    EXPECT_EQ(want.state, state) << what << ": " << detail;
    EXPECT_EQ(want.refused, refused) << what;
    EXPECT_STREQ(rowName(want.row), rowName(row)) << what;
    EXPECT_EQ(want.tries, tries) << what << ": " << detail;
    if (code != QUILVO_OK) {
        const std::string ending =
            "(" + std::to_string(tries) + (tries == 1 ? " attempt" : " attempts");
        EXPECT_NE(std::string::npos, detail.find(ending)) << what << ": " << detail;
    }
}

}  // namespace testing_support
