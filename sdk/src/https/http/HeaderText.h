// Small readers of header text shared by the reply decoder and the receive loop.
#pragma once

#include <cstddef>
#include <string_view>

namespace http_text {

// True when the n bytes at text begin with prefix, letter case ignored.
bool startsWithNoCase(const char *text, std::size_t n, std::string_view prefix);

// The decimal value of at most 63 bytes from begin to end, leading blanks
// skipped, clamped to the int range; 0 when there are no digits.
int readHeaderNumber(const char *begin, const char *end);

// Offset of the first "\r\n\r\n" in text[from, n), or -1.
long findBlankLine(const char *text, std::size_t n, std::size_t from);

}  // namespace http_text
