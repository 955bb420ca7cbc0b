/*
 * Converts between UTF-16 and either UTF-8 or the host code page through iconv. Both public
 * conversions take a descriptor from the calling thread's cache, let run feed the input through
 * it, and collect the output in a Sink that also yields the size. They differ in the replacement
 * they hand to run and in how much input it drops. The host code page is the only state threads
 * share, and a mutex guards it.
 */
#include "platform/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
// The byte order is named outright: char16_t buffers hold native order, and plain "UTF-16" could
// add a byte order mark.
constexpr const char *kUtf16 = "UTF-16BE";
#else
constexpr const char *kUtf16 = "UTF-16LE";
#endif

std::mutex g_codePageMutex;
std::string g_hostCodePage = kDefaultHostCodePage;

std::string codePageName(CodePage page) {
    return page == CodePage::Utf8 ? std::string("UTF-8") : hostCodePage();
}

bool canOpen(const char *to, const char *from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

// iconv descriptors are costly to open and not shareable between threads:
// each thread keeps the ones it has used.
class ConverterCache {
public:
    ~ConverterCache() {
        for (auto &entry : m_entries) iconv_close(entry.second);
    }
    // The key holds both names, so a changed host code page gets a new entry while the old one
    // stays open until the thread ends. A failed open is not remembered and is tried again next
    // time.
    iconv_t get(const std::string &to, const std::string &from) {
        std::string key = to + '\n' + from;
        for (auto &entry : m_entries) {
            if (entry.first == key) {
                // An earlier conversion may have left shift state behind, which would corrupt this
                // one.
                iconv(entry.second, nullptr, nullptr, nullptr, nullptr);
                return entry.second;
            }
        }
        iconv_t cd = iconv_open(to.c_str(), from.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
        m_entries.emplace_back(std::move(key), cd);
        return cd;
    }

private:
    std::vector<std::pair<std::string, iconv_t>> m_entries;
};

thread_local ConverterCache t_converters;

// Collects converted bytes into dst while counting them all, so one pass both
// measures and converts.
class Sink {
public:
    Sink(char *dst, size_t capacity) : m_dst(dst), m_capacity(capacity) {}
    // Once a piece does not fit, m_size is past the capacity, so no later, shorter piece can be
    // copied after the gap.
    void put(const char *bytes, size_t n) {
        if (m_dst != nullptr && m_size + n <= m_capacity) std::memcpy(m_dst + m_size, bytes, n);
        m_size += n;
    }
    size_t size() const { return m_size; }
    bool overflowed() const { return m_dst != nullptr && m_size > m_capacity; }

private:
    char *m_dst;
    size_t m_capacity;
    size_t m_size = 0;
};

struct Replacement {
    const char *bytes;    // written in place of what cannot be converted
    size_t length;
    size_t skipUnit;      // bytes of input dropped with it
};

// When encoding, U+1F600 arrives as D83D DE00: the high surrogate makes the skip 4 bytes, giving
// one '?' instead of two.
size_t skipLength(const char *in, size_t left, const Replacement &rep, bool decoding) {
    if (decoding || left < 4) return rep.skipUnit;
    // An unrepresentable character outside the BMP is one '?' for both halves.
    char16_t first;
    std::memcpy(&first, in, sizeof first);
    return (first >= 0xD800 && first <= 0xDBFF) ? 4 : rep.skipUnit;
}

// Each pass converts into chunk and hands over what came out, even when iconv stopped early. The
// loop ends after a flush that produces nothing.
void run(iconv_t cd, const char *src, size_t srcBytes, Sink &sink, const Replacement &rep,
         bool decoding) {
    char chunk[1024];
    char *in = const_cast<char *>(src);
    size_t left = srcBytes;
    while (true) {
        char *out = chunk;
        size_t room = sizeof chunk;
        size_t rc = left > 0 ? iconv(cd, &in, &left, &out, &room)
                             : iconv(cd, nullptr, nullptr, &out, &room);
        // Read at once, before another call can change it.
        int err = errno;
        sink.put(chunk, sizeof chunk - room);
        if (rc != static_cast<size_t>(-1)) {
            if (left == 0 && out == chunk) return;  // input consumed and state flushed
            continue;
        }
        // Only chunk was full; its bytes are already in the sink, so the next pass goes on from
        // in.
        if (err == E2BIG) continue;
        // EINVAL is a sequence cut off at the end of the input and is replaced like a malformed
        // one.
        if (left == 0 || (err != EILSEQ && err != EINVAL)) return;
        size_t skip = std::min(left, skipLength(in, left, rep, decoding));
        sink.put(rep.bytes, rep.length);
        in += skip;
        left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace

bool setHostCodePage(const char *name) {
    if (name == nullptr || *name == '\0') return false;
    // Both directions must open, and a refused name leaves the current setting untouched.
    if (!canOpen(kUtf16, name) || !canOpen(name, kUtf16)) return false;
    std::lock_guard<std::mutex> lock(g_codePageMutex);
    g_hostCodePage = name;
    return true;
}

std::string hostCodePage() {
    std::lock_guard<std::mutex> lock(g_codePageMutex);
    return g_hostCodePage;
}

int toUtf16(CodePage from, const char *src, int srcBytes, char16_t *dst, int dstUnits) {
    if (src == nullptr || srcBytes <= 0) return 0;
    iconv_t cd = t_converters.get(kUtf16, codePageName(from));
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    static const char16_t kReplacementChar = 0xFFFD;
    const Replacement rep{reinterpret_cast<const char *>(&kReplacementChar), 2, 1};
    // The sink counts bytes: room for 10 units is 20 bytes, and the result is halved again below.
    Sink sink(reinterpret_cast<char *>(dst), dst ? static_cast<size_t>(dstUnits) * 2 : 0);
    run(cd, src, static_cast<size_t>(srcBytes), sink, rep, true);
    if (sink.overflowed()) return 0;
    return static_cast<int>(sink.size() / 2);
}

int fromUtf16(CodePage to, const char16_t *src, int srcUnits, char *dst, int dstBytes) {
    if (src == nullptr || srcUnits <= 0) return 0;
    iconv_t cd = t_converters.get(codePageName(to), kUtf16);
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    const Replacement rep{"?", 1, 2};
    Sink sink(dst, dst ? static_cast<size_t>(dstBytes) : 0);
    run(cd, reinterpret_cast<const char *>(src), static_cast<size_t>(srcUnits) * 2, sink, rep,
        false);
    if (sink.overflowed()) return 0;
    return static_cast<int>(sink.size());
}

}  // namespace platform
