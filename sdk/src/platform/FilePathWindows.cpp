#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/FilePath.h"

namespace platform {

// A narrow path would go through the C run time's ANSI conversion, which
// knows neither the host's code page nor names outside the system's.
std::filesystem::path hostPath(const std::string &text) {
    const int length = static_cast<int>(text.size());
    if (length == 0) return {};
    const int units = toUtf16(CodePage::Host, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    toUtf16(CodePage::Host, text.data(), length, reinterpret_cast<char16_t *>(wide.data()), units);
    return std::filesystem::path(wide);
}

std::FILE *openFile(const std::filesystem::path &path, const char *mode) {
    const std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wideMode.c_str());
}

std::filesystem::path environmentPath(const char *name) {
    const std::wstring wideName(name, name + std::strlen(name));
    const wchar_t *value = _wgetenv(wideName.c_str());
    return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace platform
