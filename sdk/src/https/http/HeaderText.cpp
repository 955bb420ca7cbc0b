#include "https/http/HeaderText.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace http_text {

bool startsWithNoCase(const char *text, std::size_t n, std::string_view prefix) {
    if (n < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

int readHeaderNumber(const char *begin, const char *end) {
    constexpr std::size_t kValueText = 64;
    char value[kValueText] = {};
    const std::size_t n = static_cast<std::size_t>(end - begin);
    std::memcpy(value, begin, n < kValueText - 1 ? n : kValueText - 1);
    const long long number = std::strtoll(value, nullptr, 10);
    if (number > INT_MAX) return INT_MAX;
    if (number < INT_MIN) return INT_MIN;
    return static_cast<int>(number);
}

long findBlankLine(const char *text, std::size_t n, std::size_t from) {
    for (std::size_t i = from; i + 4 <= n; ++i) {
        if (std::memcmp(text + i, "\r\n\r\n", 4) == 0) return static_cast<long>(i);
    }
    return -1;
}

}  // namespace http_text
