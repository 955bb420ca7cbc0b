#include "text/HostText.h"

#include <cstring>
#include <vector>

#include "text/AnsiUtf8.h"

std::string hostText(const char *utf8) {
    if (utf8 == nullptr) return std::string();
    // No host code page is wider than UTF-8 for the same text.
    const size_t size = std::strlen(utf8) + 1;
    std::vector<char> buffer(size);
    int n = utf8ToAnsi(utf8, buffer.data(), static_cast<int>(size));
    if (n <= 0) return std::string(utf8);
    return std::string(buffer.data(), static_cast<size_t>(n));
}
