// Where the systems' own calls give different results (the code-page
// conversion, the default code page), a test states both and takes this
// system's.
#pragma once

namespace testing_support {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

template <typename T>
const T &onThisSystem(const T &posix, const T &windows) {
    return kWindows ? windows : posix;
}

// The default host code page's name: GBK on POSIX, the ANSI code page on
// Windows (936 where these tests run).
inline const char *defaultCodePageName() { return kWindows ? "CP_ACP" : "CP936"; }

}  // namespace testing_support
