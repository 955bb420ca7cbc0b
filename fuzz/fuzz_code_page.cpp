// Both conversions in both host code pages, into buffers of every size: a
// result above 0 is a terminated text of that length, nothing is ever
// written past the buffer, and the direct conversions give what the ones
// through UTF-16 give.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzInput.h"
#include "platform/CodePage.h"
#include "text/AnsiUtf8.h"
#include "text/HostText.h"

namespace {

void check(int result, const std::vector<char> &dst, std::size_t size) {
    if (result > 0 && (static_cast<std::size_t>(result) >= size ||
                       std::strlen(dst.data()) != static_cast<std::size_t>(result))) {
        std::abort();
    }
}

using Conversion = int (*)(const char *, char *, int);

// A success is the same bytes; a failure is the same code (the direct form
// may leave its buffer partly written then).
void sameAsPivot(Conversion pivot, Conversion direct, const std::string &text,
                 std::size_t dstSize) {
    std::vector<char> viaPivot(dstSize + 1, '\0');
    std::vector<char> viaDirect(dstSize + 1, '\0');
    const int expected = pivot(text.c_str(), viaPivot.data(), static_cast<int>(dstSize));
    const int got = direct(text.c_str(), viaDirect.data(), static_cast<int>(dstSize));
    if (expected != got) std::abort();
    if (expected > 0 && std::memcmp(viaPivot.data(), viaDirect.data(),
                                    static_cast<std::size_t>(expected) + 1) != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    platform::setHostCodePage(data[0] & 1 ? "UTF-8" : "CP936");
    const std::size_t dstSize = data[1];
    const std::string text =
        fuzz::cText(std::string(reinterpret_cast<const char *>(data + 2), size - 2));
    std::vector<char> dst(dstSize + 1, '\x7F');
    // The sanitizer sees writes past dstSize as writes into the guard byte;
    // check it by hand.
    check(ansiToUtf8(text.c_str(), dst.data(), static_cast<int>(dstSize)), dst, dstSize);
    if (dst[dstSize] != '\x7F') std::abort();
    check(utf8ToAnsi(text.c_str(), dst.data(), static_cast<int>(dstSize)), dst, dstSize);
    if (dst[dstSize] != '\x7F') std::abort();
    sameAsPivot(ansiToUtf8, ansiToUtf8Direct, text, dstSize);
    sameAsPivot(utf8ToAnsi, utf8ToAnsiDirect, text, dstSize);
    const std::string utf8 = utf8FromHost(text.c_str());
    if (utf8.find('\0') != std::string::npos) std::abort();
    (void)hostText(text.c_str());
    return 0;
}
