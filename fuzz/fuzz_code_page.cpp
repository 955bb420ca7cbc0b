// Both conversions in both host code pages, into buffers of every size: a
// result above 0 is a terminated text of that length, and nothing is ever
// written past the buffer.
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
    const std::string utf8 = utf8FromHost(text.c_str());
    if (utf8.find('\0') != std::string::npos) std::abort();
    (void)hostText(text.c_str());
    return 0;
}
