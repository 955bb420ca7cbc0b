/*
 * Reads reply header text in place: finds where the header block ends, walks its lines and derives
 * how the body is framed. The views returned point into the caller's buffer and are valid only as
 * long as it is. readFraming expects the end offset that findHeaderEnd gives, and passes each line
 * to the prefix, number and token readers.
 */
#include "https/http/HeaderText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace http_text {

namespace {

// Header names are ASCII: no locale lookup per byte.
unsigned char asciiLower(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

}  // namespace

bool startsWithNoCase(const char *text, std::size_t n, std::string_view prefix) {
    if (n < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (asciiLower(text[i]) != asciiLower(prefix[i])) return false;
    }
    return true;
}

int readHeaderNumber(const char *begin, const char *end) {
    // The copy stops at 63 bytes and the buffer starts zeroed, so strtoll always meets a
    // terminator although the header text has none. end must not lie before begin.
    constexpr std::size_t kValueText = 64;
    char value[kValueText] = {};
    const std::size_t n = static_cast<std::size_t>(end - begin);
    std::memcpy(value, begin, n < kValueText - 1 ? n : kValueText - 1);
    const long long number = std::strtoll(value, nullptr, 10);
    if (number > INT_MAX) return INT_MAX;
    if (number < INT_MIN) return INT_MIN;
    return static_cast<int>(number);
}

// In "A\r\n\r\n" the LF at 2 is followed by CR and LF, so the result is 5. The ending may arrive
// split, so a caller that resumes must set from no later than two bytes before the old end, or an
// LF already received is missed.
long findHeaderEnd(const char *text, std::size_t n, std::size_t from) {
    for (std::size_t i = from; i + 1 < n; ++i) {
        if (text[i] != '\n') continue;
        if (text[i + 1] == '\n') return static_cast<long>(i + 2);
        if (text[i + 1] == '\r' && i + 2 < n && text[i + 2] == '\n') {
            return static_cast<long>(i + 3);
        }
    }
    return -1;
}

std::string_view withoutCr(const char *line, std::size_t n) {
    if (n > 0 && line[n - 1] == '\r') --n;
    return std::string_view(line, n);
}

std::string_view lineAt(const char *text, std::size_t start, std::size_t end, std::size_t &next) {
    const void *lf = std::memchr(text + start, '\n', end - start);
    const std::size_t stop =
        lf != nullptr ? static_cast<std::size_t>(static_cast<const char *>(lf) - text) : end;
    std::string_view line = withoutCr(text + start, stop - start);
    const std::size_t lastCr = line.rfind('\r');
    // "X\rYZ" has its CR at 1, so three bytes go and "Z" stays. The min covers a CR that is the
    // last byte, where lastCr + 2 would pass the end.
    if (lastCr != std::string_view::npos) line.remove_prefix(std::min(line.size(), lastCr + 2));
    // Without an LF this is end + 1, which still stops a loop that runs while start < end.
    next = stop + 1;
    return line;
}

std::string_view trimmed(std::string_view value) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!value.empty() && blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && blank(value.back())) value.remove_suffix(1);
    return value;
}

bool listsToken(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        const std::string_view item = trimmed(value.substr(0, comma));
        // Equal sizes make the prefix test a whole match: "keep-alive, Close" lists "close", but
        // "closed" does not.
        if (item.size() == token.size() && startsWithNoCase(item.data(), item.size(), token)) {
            return true;
        }
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

bool endsInChunked(std::string_view value) {
    // Only the item after the last comma counts: "gzip, chunked" passes, "chunked, gzip" does not.
    const std::size_t comma = value.rfind(',');
    if (comma != std::string_view::npos) value.remove_prefix(comma + 1);
    value = trimmed(value);
    return value.size() == 7 && startsWithNoCase(value.data(), value.size(), "chunked");
}

}  // namespace http_text

namespace http_text {

ReplyFraming readFraming(const char *text, std::size_t headerEnd) {
    static constexpr std::string_view kContentLength = "content-length:";
    static constexpr std::string_view kTransferEncoding = "transfer-encoding:";
    static constexpr std::string_view kConnection = "connection:";
    ReplyFraming framing;
    bool statusLine = true;
    forEachLine(text, headerEnd, [&](std::string_view line) {
        if (statusLine) {
            statusLine = false;
        } else if (startsWithNoCase(line.data(), line.size(), kContentLength)) {
            // A later Content-Length replaces an earlier one. The number stays in the int range,
            // so it can't be mistaken for kNone.
            framing.contentLength =
                readHeaderNumber(line.data() + kContentLength.size(), line.data() + line.size());
        } else if (startsWithNoCase(line.data(), line.size(), kTransferEncoding)) {
            framing.chunked = endsInChunked(line.substr(kTransferEncoding.size()));
        } else if (startsWithNoCase(line.data(), line.size(), kConnection)) {
            // Accumulates over repeated Connection lines, so a later "keep-alive" does not undo an
            // earlier "close".
            framing.closes = framing.closes || listsToken(line.substr(kConnection.size()), "close");
        }
    });
    return framing;
}

}  // namespace http_text
