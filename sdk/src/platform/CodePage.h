// Stand-in for the system's multi-byte <-> UTF-16 conversion calls, over iconv.
#pragma once

#include <string>

namespace platform {

enum class CodePage { Host, Utf8 };

inline constexpr const char *kDefaultHostCodePage = "CP936";

// The host's code page is one process-wide setting, GBK unless changed.
bool setHostCodePage(const char *name);
std::string hostCodePage();

// Both behave like the Windows calls they replace: with dst null they return
// the size the result needs; otherwise the units written, or 0 when dst is
// too small. Malformed input becomes U+FFFD, characters the target cannot
// hold become '?'; neither is a failure.
int toUtf16(CodePage from, const char *src, int srcBytes, char16_t *dst, int dstUnits);
int fromUtf16(CodePage to, const char16_t *src, int srcUnits, char *dst, int dstBytes);

}  // namespace platform
