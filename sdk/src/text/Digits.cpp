/*
 * Appends zero-padded decimal numbers to a string, leaving negative values to snprintf.
 */
#include "text/Digits.h"

#include <charconv>
#include <cstdio>

void appendPadded(std::string &text, int value, int width) {
    char digits[16];
    if (value < 0) {
        // The sign counts in the width; rare enough for printf.
        const int n = std::snprintf(digits, sizeof digits, "%0*d", width, value);
        text.append(digits, static_cast<std::size_t>(n));
        return;
    }
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    const int length = static_cast<int>(written.ptr - digits);
    // Width is a minimum: 7 in width 2 becomes 07, while 123 stays whole.
    if (length < width) text.append(static_cast<std::size_t>(width - length), '0');
    text.append(digits, static_cast<std::size_t>(length));
}
