#include "https/http/THttpResponse.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "https/http/ChunkedBody.h"
#include "https/http/HeaderText.h"

namespace {

constexpr std::size_t kHeaderLimit = 10240;

// The code of "%s %d %s" on the first line; 0 when it cannot be read.
int readStatusCode(const char *text, std::size_t n) {
    const char *end = static_cast<const char *>(std::memchr(text, '\n', n));
    // The copy gives sscanf a zero byte to stop at and keeps it from reading a number off the next
    // line.
    const std::string statusLine(text, end != nullptr ? static_cast<std::size_t>(end - text) : n);
    char version[256] = {};
    int code = 0;
    // The width 255 leaves one byte of version for the zero. "HTTP/1.1 200 OK" converts two items
    // and gives 200; "HTTP/1.1" alone converts one and gives 0.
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
    const long headerEnd = http_text::findHeaderEnd(text, n, 0);
    m_statusLineCode = code;
    if (code != 0 && headerEnd >= 0) readRetryAfter(text, static_cast<std::size_t>(headerEnd));
    if (getReasonPhrase(code) == nullptr) return kDecodeUnknownStatus;
    if (headerEnd < 0) return kDecodeNoBlankLine;
    if (const int result = parseHeaders(text, length)) return result;
    setStatusCode(code);
    return kDecodeOk;
}

int THttpResponse::parseHeaders(const char *text, int length) {
    const std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
    const long headerEnd = http_text::findHeaderEnd(text, n, 0);
    if (headerEnd < 0) return kDecodeNoBlankLine;
    const std::size_t bodyStart = static_cast<std::size_t>(headerEnd);
    // The count takes in the status line and the empty line; exactly 10240 bytes still pass.
    if (bodyStart > kHeaderLimit) return kDecodeBadHeaders;

    http_text::forEachLine(text, bodyStart, [this](std::string_view line) { storeHeader(line); });
    const http_text::ReplyFraming framing = http_text::readFraming(text, bodyStart);
    const char *body = text + bodyStart;
    const std::size_t present = n - bodyStart;
    if (framing.chunked) return takeChunkedBody(body, present);

    std::size_t take = boundedLength(body, present);
    if (framing.contentLength != http_text::ReplyFraming::kNone) {
        // Zero and negative lengths are handled before the cast, which would turn a negative one
        // into a huge count. With a Content-Length of 10 and 6 bytes present, 6 are taken.
        take = framing.contentLength <= 0
                   ? 0
                   : std::min(present, static_cast<std::size_t>(framing.contentLength));
    }
    setData(body, static_cast<int>(take));
    return kDecodeOk;
}

// Only a body whose last chunk and trailers have arrived is a body.
int THttpResponse::takeChunkedBody(const char *body, std::size_t present) {
    TChunkedDecoder decoder;
    // The whole body goes in with one call, so More here means that it was cut short.
    if (decoder.feed(body, present) != TChunkedDecoder::State::Done) return kDecodeBadBody;
    // setData copies the bytes, so they outlast the local decoder.
    setData(decoder.body().data(), static_cast<int>(decoder.body().size()));
    return kDecodeOk;
}

void THttpResponse::readRetryAfter(const char *text, std::size_t headerEnd) {
    constexpr std::string_view kName = "Retry-After:";
    m_retryAfter.clear();
    http_text::forEachLine(text, headerEnd, [this, kName](std::string_view line) {
        if (!http_text::startsWithNoCase(line.data(), line.size(), kName)) return;
        const std::string_view value = http_text::trimmed(line.substr(kName.size()));
        m_retryAfter.assign(value.data(), value.size());
    });
}

void THttpResponse::storeHeader(std::string_view line) {
    using Setter = void (THttpMessage::*)(const char *);
    struct Field {
        std::string_view prefix;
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
        // The colon is part of each prefix, so a longer header name with the same beginning does
        // not match.
        if (http_text::startsWithNoCase(line.data(), line.size(), field.prefix)) {
            (this->*field.setter)(std::string(line.substr(field.prefix.size())).c_str());
            return;
        }
    }
}
