/*
 * Percent-encodes caller text byte by byte through a table of hex digits, so a multi-byte UTF-8
 * character becomes several escapes; null gives an empty string.
 */
#include "text/UriText.h"

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string percentEncodeSegment(const char *text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char *p = text; p != nullptr && *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (unreserved(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            // 0x2F splits into 2 and 15, giving "%2F"; c being unsigned keeps both indices within
            // 0 to 15.
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        }
    }
    return encoded;
}
