/*
 * Checks and shortens text byte by byte, with one table of UTF-8 lead bytes deciding how long a
 * sequence is and what its second byte may be.
 */
#include "TextChecks.h"

#include <cctype>

namespace quilvo_sim {
namespace {

// Length of the sequence a lead byte starts and the bounds of its second
// byte, which rule out overlong forms, surrogates and values past U+10FFFF.
struct Utf8Lead {
    int length;
    unsigned char secondMin, secondMax;
};

Utf8Lead utf8Lead(unsigned char c) {
    if (c < 0x80) return {1, 0, 0};
    if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
    if (c == 0xE0) return {3, 0xA0, 0xBF};
    if (c == 0xED) return {3, 0x80, 0x9F};
    if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
    if (c == 0xF0) return {4, 0x90, 0xBF};
    if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
    if (c == 0xF4) return {4, 0x80, 0x8F};
    // Continuation bytes, 0xC0, 0xC1 and everything from 0xF5 up cannot start a sequence; length 0
    // marks them.
    return {0, 0, 0};
}

bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

}  // namespace

bool allDigits(const std::string &text) {
    for (unsigned char c : text) {
        if (!std::isdigit(c)) return false;
    }
    return true;
}

bool isValidUtf8(const std::string &text) {
    size_t i = 0;
    while (i < text.size()) {
        Utf8Lead lead = utf8Lead(static_cast<unsigned char>(text[i]));
        // The length is checked before any later byte is read, so a sequence cut off at the end of
        // the text is refused.
        if (lead.length == 0 || i + static_cast<size_t>(lead.length) > text.size()) return false;
        if (lead.length > 1) {
            auto second = static_cast<unsigned char>(text[i + 1]);
            if (second < lead.secondMin || second > lead.secondMax) return false;
            for (int k = 2; k < lead.length; ++k) {
                if (!isContinuation(static_cast<unsigned char>(text[i + k]))) return false;
            }
        }
        i += static_cast<size_t>(lead.length);
    }
    return true;
}

// text[end] is the first byte left out; while it is a continuation byte the cut moves back. "a€"
// is 4 bytes: with a limit of 3 the cut moves from 3 to 1 and the result is "a…". The ellipsis
// comes on top of the limit.
std::string boundedCopy(const std::string &text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    size_t end = bytes;
    while (end > 0 && isContinuation(static_cast<unsigned char>(text[end]))) --end;
    return text.substr(0, end) + "\u2026";
}

}  // namespace quilvo_sim
