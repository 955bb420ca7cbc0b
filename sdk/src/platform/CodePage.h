// The system's multi-byte <-> UTF-16 conversion: MultiByteToWideChar and
// WideCharToMultiByte on Windows, a stand-in over iconv elsewhere.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

enum class CodePage { Host, Utf8 };

// The host's code page is one process-wide setting: unless changed, GBK on
// POSIX systems ("CP936") and the system's ANSI code page on Windows
// ("CP_ACP").
extern const char *const kDefaultHostCodePage;

// Names as iconv knows them on POSIX systems; on Windows the common names
// ("GBK", "CP936", "GB18030", "UTF-8", "BIG5", "CPnnn", ...) of the code pages
// the system has. False for an unknown name.
bool setHostCodePage(const char *name);
std::string hostCodePage();

// An operation converts with the code page it started with: while a pin
// lives on a thread, that thread's conversions use the pinned name (one
// that setHostCodePage accepted) in place of the process-wide setting.
class THostCodePagePin {
public:
    explicit THostCodePagePin(const std::string &name) : m_previous(t_pinned) { t_pinned = &name; }
    ~THostCodePagePin() { t_pinned = m_previous; }
    THostCodePagePin(const THostCodePagePin &) = delete;
    THostCodePagePin &operator=(const THostCodePagePin &) = delete;

    // The calling thread's pinned name, or null.
    static const std::string *pinned() { return t_pinned; }

private:
    static inline thread_local const std::string *t_pinned = nullptr;
    const std::string *m_previous;
};

// Both behave like the Windows calls (no flags, no default character): with
// dst null they return the size the result needs; otherwise the units
// written, or 0 when dst is too small. Malformed input becomes U+FFFD,
// characters the target cannot hold become '?' (on Windows: whatever the
// system's conversion puts there); neither is a failure.
int toUtf16(CodePage from, const char *src, int srcBytes, char16_t *dst, int dstUnits);
int fromUtf16(CodePage to, const char16_t *src, int srcUnits, char *dst, int dstBytes);

// From one code page straight to the other, with the calling thread's
// converter, and the same replacements as going through UTF-16: malformed
// input becomes U+FFFD in the target (or '?' where it has none), a character
// the target cannot hold '?'. Returns the bytes written to dst (no
// terminator), or -1 when more than dstBytes would be needed.
int convertDirect(CodePage from, CodePage to, const char *src, int srcBytes, char *dst,
                  int dstBytes);

// The UTF-16 code units toUtf16 makes of a UTF-8 text, counted without
// converting it: one per character (two beyond U+FFFF), and for malformed
// input as many U+FFFD as the system's conversion puts in its place.
int utf16UnitsOfUtf8(const char *text, std::size_t length);

}  // namespace platform
