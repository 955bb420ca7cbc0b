/*
 * Converts text between two code pages, either through a UTF-16 buffer on the stack or directly.
 * The direct path falls back to the UTF-16 one when it fails or has no destination, so size
 * reports and the length limit come from one place. The public functions just fix the direction
 * and what a too small destination returns.
 */
#include "text/AnsiUtf8.h"

#include <cstring>

#include "platform/CodePage.h"

namespace {

constexpr int kWideUnits = 5120;

enum class TooSmall { ReportNeededSize, ReportMinusOne };

int convert(platform::CodePage from, platform::CodePage to, const char *src, char *dst, int dstSize,
            TooSmall tooSmall) {
    if (src == nullptr) return -1;
    const int srcBytes = static_cast<int>(std::strlen(src));
    const int units = platform::toUtf16(from, src, srcBytes, nullptr, 0);
    // The terminator takes one unit, so 5119 units pass and 5120 are refused before the buffer is
    // written.
    if (units + 1 > kWideUnits) return -1;

    char16_t wszString[kWideUnits];
    platform::toUtf16(from, src, srcBytes, wszString, units);
    wszString[units] = 0;

    const int bytes = platform::fromUtf16(to, wszString, units, nullptr, 0);
    // A null dst works as a size query: for a 10-byte result ReportNeededSize gives -11,
    // ReportMinusOne gives -1.
    if (dst == nullptr || bytes + 1 > dstSize) {
        return tooSmall == TooSmall::ReportNeededSize ? -(bytes + 1) : -1;
    }
    platform::fromUtf16(to, wszString, units, dst, bytes);
    dst[bytes] = '\0';
    return bytes;
}

int convertDirect(platform::CodePage from, platform::CodePage to, const char *src, char *dst,
                  int dstSize, TooSmall tooSmall) {
    if (src == nullptr) return -1;
    const std::size_t srcBytes = std::strlen(src);
    // The UTF-8 side, source or result, tells the units the text needs.
    if (from == platform::CodePage::Utf8 && platform::utf16UnitsOfUtf8(src, srcBytes) + 1 > kWideUnits) {
        return -1;
    }
    if (dst == nullptr || dstSize < 1) return convert(from, to, src, dst, dstSize, tooSmall);
    // One byte of dst is held back for the terminator written at the end.
    const int bytes =
        platform::convertDirect(from, to, src, static_cast<int>(srcBytes), dst, dstSize - 1);
    // With a host source the unit count is known only from the UTF-8 result, so the limit is
    // checked after converting.
    if (bytes < 0 || (to == platform::CodePage::Utf8 &&
                      platform::utf16UnitsOfUtf8(dst, static_cast<std::size_t>(bytes)) + 1 > kWideUnits)) {
        // Too long or too small: the slower path says which, with its result.
        return convert(from, to, src, dst, dstSize, tooSmall);
    }
    dst[bytes] = '\0';
    return bytes;
}

}  // namespace

int ansiToUtf8Direct(const char *src, char *dst, int dstSize) {
    return convertDirect(platform::CodePage::Host, platform::CodePage::Utf8, src, dst, dstSize,
                         TooSmall::ReportNeededSize);
}

int utf8ToAnsiDirect(const char *src, char *dst, int dstSize) {
    return convertDirect(platform::CodePage::Utf8, platform::CodePage::Host, src, dst, dstSize,
                         TooSmall::ReportMinusOne);
}

int ansiToUtf8(const char *src, char *dst, int dstSize) {
    return convert(platform::CodePage::Host, platform::CodePage::Utf8, src, dst, dstSize,
                   TooSmall::ReportNeededSize);
}

int utf8ToAnsi(const char *src, char *dst, int dstSize) {
    return convert(platform::CodePage::Utf8, platform::CodePage::Host, src, dst, dstSize,
                   TooSmall::ReportMinusOne);
}
