#include "https/THttpResponse.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "https/http/HeaderText.h"

namespace {

constexpr std::size_t kHeaderLimit = 10240;
constexpr long long kNoContentLength = LLONG_MIN;

// The code of "%s %d %s\r\n"; 0 when it cannot be read.
int readStatusCode(const char *text, std::size_t n) {
    const char *end = static_cast<const char *>(std::memchr(text, '\r', n));
    const std::string statusLine(text, end != nullptr ? static_cast<std::size_t>(end - text) : n);
    char version[256] = {};
    int code = 0;
    if (std::sscanf(statusLine.c_str(), "%255s %d", version, &code) != 2) return 0;
    return code;
}

// Bytes of the zero-terminated text within the n bytes at text.
std::size_t boundedLength(const char *text, std::size_t n) {
    const void *zero = std::memchr(text, '\0', n);
    return zero != nullptr ? static_cast<std::size_t>(static_cast<const char *>(zero) - text) : n;
}

}  // namespace

int THttpResponse::decode(const char *text, int length) {
    if (text == nullptr) return kDecodeNoText;
    const std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
    const int code = readStatusCode(text, n);
    if (getReasonPhrase(code) == nullptr) return kDecodeUnknownStatus;
    if (http_text::findBlankLine(text, n, 0) < 0) return kDecodeNoBlankLine;
    if (!parseHeaders(text, length)) return kDecodeBadHeaders;
    setStatusCode(code);
    return kDecodeOk;
}

bool THttpResponse::parseHeaders(const char *text, int length) {
    const std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
    const long blankLine = http_text::findBlankLine(text, n, 0);
    if (blankLine < 0) return false;
    const std::size_t bodyStart = static_cast<std::size_t>(blankLine) + 4;
    if (bodyStart > kHeaderLimit) return false;

    // A lone carriage return skips the byte after it, which may be the blank
    // line's own; the walk is bounded by the header block all the same.
    char line[kHeaderLimit];
    std::size_t used = 0;
    long long contentLength = kNoContentLength;
    for (std::size_t i = 0; i < bodyStart; ++i) {
        if (text[i] != '\r') {
            if (used + 1 < kHeaderLimit) line[used++] = text[i];
            continue;
        }
        if (i + 1 < n && text[i + 1] == '\n') {
            line[used] = '\0';
            storeHeader(line, used, contentLength);
        }
        if (static_cast<long>(i) == blankLine) break;
        used = 0;
        ++i;
    }

    const char *body = text + bodyStart;
    const std::size_t present = n - bodyStart;
    std::size_t take = boundedLength(body, present);
    if (contentLength != kNoContentLength) {
        take = contentLength <= 0 ? 0 : std::min(present, static_cast<std::size_t>(contentLength));
    }
    setData(body, static_cast<int>(take));
    return true;
}

void THttpResponse::storeHeader(const char *line, std::size_t n, long long &contentLength) {
    using Setter = void (THttpMessage::*)(const char *);
    struct Field {
        const char *prefix;
        Setter setter;
    };
    static const Field kFields[] = {
        {"content-type:", &THttpMessage::setContentType},
        {"Agent:", &THttpMessage::setAgent},
        {"User-Agent:", &THttpMessage::setUserAgent},
        {"Authorization:", &THttpMessage::setAuthorization},
        {"X-Up-Calling-Line-ID:", &THttpMessage::setMobileNum},
    };
    for (const Field &field : kFields) {
        if (http_text::startsWithNoCase(line, n, field.prefix)) {
            (this->*field.setter)(line + std::strlen(field.prefix));
            return;
        }
    }
    static const char kContentLength[] = "content-length:";
    if (http_text::startsWithNoCase(line, n, kContentLength)) {
        contentLength = http_text::readHeaderNumber(line + sizeof kContentLength - 1, line + n);
    }
}
