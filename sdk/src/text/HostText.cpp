/*
 * Converts whole texts between UTF-8 and the host code page, returning strings. One direction
 * relies on utf8ToAnsi and its length limit; the other sizes its own buffers, so it has no such
 * limit.
 */
#include "text/HostText.h"

#include <cstring>
#include <vector>

#include "platform/CodePage.h"
#include "text/AnsiUtf8.h"

std::string hostText(const char *utf8) {
    if (utf8 == nullptr) return std::string();
    // No host code page is wider than UTF-8 for the same text.
    const size_t size = std::strlen(utf8) + 1;
    std::vector<char> buffer(size);
    int n = utf8ToAnsi(utf8, buffer.data(), static_cast<int>(size));
    // An empty text, a failed conversion or one past utf8ToAnsi's limit returns the input bytes.
    if (n <= 0) return std::string(utf8);
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string utf8FromHost(const char *host) {
    if (host == nullptr || *host == '\0') return std::string();
    const int srcBytes = static_cast<int>(std::strlen(host));
    // Each conversion runs twice, first to measure, then to fill a buffer of exactly that size.
    const int units = platform::toUtf16(platform::CodePage::Host, host, srcBytes, nullptr, 0);
    if (units <= 0) return std::string();
    std::vector<char16_t> wide(static_cast<size_t>(units));
    platform::toUtf16(platform::CodePage::Host, host, srcBytes, wide.data(), units);
    const int bytes = platform::fromUtf16(platform::CodePage::Utf8, wide.data(), units, nullptr, 0);
    if (bytes <= 0) return std::string();
    std::string utf8(static_cast<size_t>(bytes), '\0');
    platform::fromUtf16(platform::CodePage::Utf8, wide.data(), units, &utf8[0], bytes);
    return utf8;
}
