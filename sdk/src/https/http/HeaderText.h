// Small readers of header text shared by the reply decoder and the receive loop.
#pragma once

#include <climits>
#include <cstddef>
#include <string_view>

namespace http_text {

// True when the n bytes at text begin with prefix, letter case ignored.
bool startsWithNoCase(const char *text, std::size_t n, std::string_view prefix);

// The decimal value of at most 63 bytes from begin to end, leading blanks
// skipped, clamped to the int range; 0 when there are no digits.
int readHeaderNumber(const char *begin, const char *end);

// Offset of the first byte after the empty line that ends a header block,
// looking from `from` on; -1 when it has not arrived. Servers end lines with
// CR LF or a bare LF, so "\r\n\r\n", "\n\n", "\r\n\n" and "\n\r\n" all count.
long findHeaderEnd(const char *text, std::size_t n, std::size_t from);

// A line without its ending: a trailing CR before the LF is dropped.
std::string_view withoutCr(const char *line, std::size_t n);

// The line of text[start, end) that ends at the next LF (or at end), its
// ending removed; a CR inside it drops what came before it and the byte after
// it, as the header walk always has. next receives where the line after it
// starts.
std::string_view lineAt(const char *text, std::size_t start, std::size_t end, std::size_t &next);

// Calls visit with each line of text[0, end), as lineAt reads them.
template <class Visit>
void forEachLine(const char *text, std::size_t end, Visit &&visit) {
    for (std::size_t start = 0; start < end;) visit(lineAt(text, start, end, start));
}

// value without the blanks (spaces, tabs) at its ends.
std::string_view trimmed(std::string_view value);

// True when a Transfer-Encoding value ends in the chunked coding (the last
// coding is what frames the body).
bool endsInChunked(std::string_view value);

}  // namespace http_text

namespace http_text {

// How a reply's body is framed, read from its header lines (the status line
// is not one).
struct ReplyFraming {
    static constexpr long long kNone = LLONG_MIN;
    long long contentLength = kNone;  // the last Content-Length; kNone when absent
    bool chunked = false;             // chunked wins over any Content-Length
    bool closes = false;              // a Connection header names "close"
};

// headerEnd as findHeaderEnd gives it.
ReplyFraming readFraming(const char *text, std::size_t headerEnd);

// True when a Connection value lists the token, letter case ignored.
bool listsToken(std::string_view value, std::string_view token);

}  // namespace http_text
