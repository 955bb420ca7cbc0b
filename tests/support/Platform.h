// Where the systems' own calls give different results (the code-page
// conversion, the default code page), a test states both and takes this
// system's.
#pragma once

#include <cerrno>
#include <cstdlib>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace testing_support {

// The system's own numbers for the socket errors tests provoke.
#ifdef _WIN32
inline constexpr bool kWindows = true;
inline constexpr int kConnectionRefused = 10061;  // WSAECONNREFUSED
inline constexpr int kConnectionReset = 10054;    // WSAECONNRESET
#else
inline constexpr bool kWindows = false;
inline constexpr int kConnectionRefused = ECONNREFUSED;
inline constexpr int kConnectionReset = ECONNRESET;
#endif

template <typename T>
const T &onThisSystem(const T &posix, const T &windows) {
    return kWindows ? windows : posix;
}

// Sets (or, with an empty value on Windows, removes) an environment variable.
inline void setEnvironment(const char *name, const char *value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

// Whether a folder's permission bits keep this process from creating files
// in it: not for an administrator, and never on Windows, where a folder's
// read-only attribute does not.
inline bool folderPermissionsBind() {
#ifdef _WIN32
    return false;
#else
    return geteuid() != 0;
#endif
}

// The default host code page's name: GBK on POSIX, the ANSI code page on
// Windows (936 where these tests run).
inline const char *defaultCodePageName() { return kWindows ? "CP_ACP" : "CP936"; }

}  // namespace testing_support
