#include "platform/CodePage.h"

#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

const char *const kDefaultHostCodePage = "CP936";

namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr const char *kUtf16 = "UTF-16BE";
#else
constexpr const char *kUtf16 = "UTF-16LE";
#endif

std::mutex g_codePageMutex;
std::string g_hostCodePage = kDefaultHostCodePage;
// Goes up with each setting, so a thread's converters know to reopen.
std::atomic<unsigned> g_codePageGeneration{0};

bool canOpen(const char *to, const char *from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

enum class Side { Host, Utf8, Utf16 };

// iconv descriptors are costly to open and not shareable between threads:
// each thread opens the ones it uses once per code-page setting, and finds
// them again without a lock or an allocation.
class ThreadConverters {
public:
    ~ThreadConverters() { closeAll(); }

    // Reset to its initial state; (iconv_t)-1 when it cannot be opened.
    iconv_t get(Side from, Side to) {
        refresh();
        Entry &entry = m_entries[static_cast<int>(from) * 3 + static_cast<int>(to)];
        if (!entry.opened) {
            entry.opened = true;
            entry.cd = iconv_open(name(to), name(from));
        } else if (entry.cd != none()) {
            iconv(entry.cd, nullptr, nullptr, nullptr, nullptr);
        }
        return entry.cd;
    }

    // iconv from UTF-8 to UTF-8 lets through what the conversion to UTF-16
    // refuses (sequences past U+10FFFF).
    bool hostIsUtf8() {
        refresh();
        return strcasecmp(m_host.c_str(), "UTF-8") == 0 || strcasecmp(m_host.c_str(), "UTF8") == 0;
    }

    // U+FFFD in the host code page, or "?" where it has none.
    const std::string &replacementInHost() {
        refresh();
        if (!m_replacement.empty()) return m_replacement;
        m_replacement = "?";
        iconv_t cd = get(Side::Utf8, Side::Host);
        char in[] = "\xEF\xBF\xBD";
        char out[16];
        char *inAt = in;
        char *outAt = out;
        size_t inLeft = 3;
        size_t outLeft = sizeof out;
        if (cd != none() &&
            iconv(cd, &inAt, &inLeft, &outAt, &outLeft) != static_cast<size_t>(-1) && inLeft == 0) {
            m_replacement.assign(out, sizeof out - outLeft);
        }
        return m_replacement;
    }

private:
    struct Entry {
        iconv_t cd = reinterpret_cast<iconv_t>(-1);
        bool opened = false;
    };
    static iconv_t none() { return reinterpret_cast<iconv_t>(-1); }

    void refresh() {
        if (const std::string *pinned = THostCodePagePin::pinned()) {
            // Read again once unpinned: the setting may have moved meanwhile.
            m_generation = kPinned;
            if (*pinned == m_host) return;
            closeAll();
            m_host = *pinned;
            return;
        }
        const unsigned generation = g_codePageGeneration.load(std::memory_order_acquire);
        if (generation == m_generation) return;
        closeAll();
        m_generation = generation;
        m_host = hostCodePage();
    }
    const char *name(Side side) const {
        if (side == Side::Host) return m_host.c_str();
        return side == Side::Utf8 ? "UTF-8" : kUtf16;
    }
    void closeAll() {
        for (Entry &entry : m_entries) {
            if (entry.cd != none()) iconv_close(entry.cd);
            entry = Entry();
        }
        m_replacement.clear();
    }

    static constexpr unsigned kPinned = ~0u;
    unsigned m_generation = kPinned;
    std::string m_host;
    std::string m_replacement;
    Entry m_entries[9];
};

thread_local ThreadConverters t_converters;

Side sideOf(CodePage page) { return page == CodePage::Utf8 ? Side::Utf8 : Side::Host; }

size_t sequenceLength(const unsigned char *text, size_t left) {
    const unsigned char lead = text[0];
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || text[1] < low || text[1] > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (text[i] < 0x80 || text[i] > 0xBF) return 0;
    }
    return length;
}

// Collects converted bytes into dst while counting them all, so one pass both
// measures and converts.
class Sink {
public:
    Sink(char *dst, size_t capacity) : m_dst(dst), m_capacity(capacity) {}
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
    const char *bytes;  // written in place of what cannot be converted
    size_t length;
    size_t skipUnit;  // bytes of input dropped with it
};

size_t skipLength(const char *in, size_t left, const Replacement &rep, bool decoding) {
    if (decoding || left < 4) return rep.skipUnit;
    // An unrepresentable character outside the BMP is one '?' for both halves.
    char16_t first;
    std::memcpy(&first, in, sizeof first);
    return (first >= 0xD800 && first <= 0xDBFF) ? 4 : rep.skipUnit;
}

// What takes the place of input that iconv refused at `in` (`left` bytes
// on, err its errno): bytes written and input bytes dropped.
using Substitution = std::function<Replacement(const char *in, size_t left, int err)>;

void run(iconv_t cd, const char *src, size_t srcBytes, Sink &sink, const Substitution &substitute) {
    char chunk[1024];
    char *in = const_cast<char *>(src);
    size_t left = srcBytes;
    while (true) {
        char *out = chunk;
        size_t room = sizeof chunk;
        size_t rc = left > 0 ? iconv(cd, &in, &left, &out, &room)
                             : iconv(cd, nullptr, nullptr, &out, &room);
        int err = errno;
        sink.put(chunk, sizeof chunk - room);
        if (rc != static_cast<size_t>(-1)) {
            if (left == 0 && out == chunk) return;  // input consumed and state flushed
            continue;
        }
        if (err == E2BIG) continue;
        if (left == 0 || (err != EILSEQ && err != EINVAL)) return;
        const Replacement rep = substitute(in, left, err);
        const size_t skip = std::min(left, rep.skipUnit);
        sink.put(rep.bytes, rep.length);
        in += skip;
        left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

// Through UTF-16: one replacement per input unit, a surrogate pair whole.
Substitution byUnits(const Replacement &rep, bool decoding) {
    return [rep, decoding](const char *in, size_t left, int) {
        return Replacement{rep.bytes, rep.length, skipLength(in, left, rep, decoding)};
    };
}

}  // namespace

bool setHostCodePage(const char *name) {
    if (name == nullptr || *name == '\0') return false;
    if (!canOpen(kUtf16, name) || !canOpen(name, kUtf16)) return false;
    std::lock_guard<std::mutex> lock(g_codePageMutex);
    g_hostCodePage = name;
    g_codePageGeneration.fetch_add(1, std::memory_order_release);
    return true;
}

std::string hostCodePage() {
    std::lock_guard<std::mutex> lock(g_codePageMutex);
    return g_hostCodePage;
}

int toUtf16(CodePage from, const char *src, int srcBytes, char16_t *dst, int dstUnits) {
    if (src == nullptr || srcBytes <= 0) return 0;
    iconv_t cd = t_converters.get(sideOf(from), Side::Utf16);
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    static const char16_t kReplacementChar = 0xFFFD;
    const Replacement rep{reinterpret_cast<const char *>(&kReplacementChar), 2, 1};
    Sink sink(reinterpret_cast<char *>(dst), dst ? static_cast<size_t>(dstUnits) * 2 : 0);
    run(cd, src, static_cast<size_t>(srcBytes), sink, byUnits(rep, true));
    if (sink.overflowed()) return 0;
    return static_cast<int>(sink.size() / 2);
}

int fromUtf16(CodePage to, const char16_t *src, int srcUnits, char *dst, int dstBytes) {
    if (src == nullptr || srcUnits <= 0) return 0;
    iconv_t cd = t_converters.get(Side::Utf16, sideOf(to));
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    const Replacement rep{"?", 1, 2};
    Sink sink(dst, dst ? static_cast<size_t>(dstBytes) : 0);
    run(cd, reinterpret_cast<const char *>(src), static_cast<size_t>(srcUnits) * 2, sink,
        byUnits(rep, false));
    if (sink.overflowed()) return 0;
    return static_cast<int>(sink.size());
}

}  // namespace platform

namespace platform {

int utf16UnitsOfUtf8(const char *text, std::size_t length) {
    int units = 0;
    for (std::size_t at = 0; at < length;) {
        const std::size_t whole =
            sequenceLength(reinterpret_cast<const unsigned char *>(text + at), length - at);
        units += whole == 4 ? 2 : 1;
        at += whole > 0 ? whole : 1;
    }
    return units;
}

namespace {

// UTF-8 to UTF-8 as through UTF-16: each malformed byte becomes U+FFFD.
int copyWellFormed(const char *src, size_t srcBytes, Sink &sink) {
    for (size_t at = 0; at < srcBytes;) {
        const size_t whole =
            sequenceLength(reinterpret_cast<const unsigned char *>(src + at), srcBytes - at);
        if (whole > 0) {
            sink.put(src + at, whole);
        } else {
            sink.put("\xEF\xBF\xBD", 3);
        }
        at += whole > 0 ? whole : 1;
    }
    return sink.overflowed() ? -1 : static_cast<int>(sink.size());
}

}  // namespace

int convertDirect(CodePage from, CodePage to, const char *src, int srcBytes, char *dst,
                  int dstBytes) {
    if (src == nullptr || srcBytes <= 0) return 0;
    if (from == to) {
        if (srcBytes > dstBytes) return -1;
        std::memcpy(dst, src, static_cast<size_t>(srcBytes));
        return srcBytes;
    }
    Sink sink(dst, static_cast<size_t>(dstBytes));
    if (t_converters.hostIsUtf8()) return copyWellFormed(src, static_cast<size_t>(srcBytes), sink);
    const std::string malformed =
        to == CodePage::Utf8 ? std::string("\xEF\xBF\xBD") : t_converters.replacementInHost();
    iconv_t cd = t_converters.get(sideOf(from), sideOf(to));
    if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
    // From UTF-8, a well-formed character the host cannot hold is '?';
    // anything else is malformed input, dropped byte by byte.
    run(cd, src, static_cast<size_t>(srcBytes), sink, [&](const char *in, size_t left, int err) {
        const size_t whole = from == CodePage::Utf8 && err == EILSEQ
                                 ? sequenceLength(reinterpret_cast<const unsigned char *>(in), left)
                                 : 0;
        if (whole > 0) return Replacement{"?", 1, whole};
        return Replacement{malformed.data(), malformed.size(), 1};
    });
    if (sink.size() > static_cast<size_t>(dstBytes)) return -1;
    return static_cast<int>(sink.size());
}

}  // namespace platform
