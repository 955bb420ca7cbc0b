#include <windows.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CodePage.h"

namespace platform {

const char *const kDefaultHostCodePage = "CP_ACP";

namespace {

constexpr UINT kGb18030 = 54936;

struct Named {
    const char *name;
    UINT codePage;
};

// Names hosts give, as iconv spells them, and the code page each stands for.
constexpr Named kNames[] = {
    {"CP_ACP", CP_ACP},       {"UTF-8", CP_UTF8},        {"UTF8", CP_UTF8},
    {"GBK", 936},             {"GB2312", 936},           {"EUC-CN", 936},
    {"GB18030", kGb18030},       {"BIG5", 950},             {"BIG-5", 950},
    {"BIG5-HKSCS", 950},      {"SHIFT_JIS", 932},        {"SJIS", 932},
    {"EUC-JP", 20932},        {"EUC-KR", 949},           {"UHC", 949},
    {"ISO-8859-1", 28591},    {"LATIN1", 28591},         {"ISO-8859-2", 28592},
    {"ISO-8859-5", 28595},    {"ISO-8859-15", 28605},    {"KOI8-R", 20866},
    {"US-ASCII", 20127},      {"ASCII", 20127},
};

// Texts the conversions take fit here; longer ones are allocated.
constexpr int kLocalUnits = 5120;

std::mutex g_nameMutex;
std::string g_hostName = kDefaultHostCodePage;
std::atomic<UINT> g_hostCodePage{CP_ACP};

std::string upper(const char *text) {
    std::string result(text);
    for (char &c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// "CP936", "WINDOWS-1252", "IBM866" or a bare number.
bool numbered(const std::string &name, UINT &codePage) {
    std::size_t digits = 0;
    for (const char *prefix : {"CP", "WINDOWS-", "IBM", "MS"}) {
        const std::string text(prefix);
        if (name.compare(0, text.size(), text) == 0) digits = text.size();
    }
    if (digits == name.size()) return false;
    for (std::size_t i = digits; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    if (name.size() - digits > 5) return false;
    codePage = static_cast<UINT>(std::strtoul(name.c_str() + digits, nullptr, 10));
    return true;
}

bool codePageOf(const char *name, UINT &codePage) {
    const std::string key = upper(name);
    for (const Named &entry : kNames) {
        if (key == entry.name) {
            codePage = entry.codePage;
            return true;
        }
    }
    return numbered(key, codePage);
}

// The code page a name stands for on this system; false when it has none.
bool usablePage(const char *name, UINT &codePage) {
    if (name == nullptr || *name == '\0') return false;
    if (!codePageOf(name, codePage)) return false;
    // GB18030 holds every GBK character with GBK's bytes: a system without
    // its code page (Wine has none) converts those through 936.
    if (codePage == kGb18030 && IsValidCodePage(codePage) == 0) codePage = 936;
    return codePage == CP_ACP || IsValidCodePage(codePage) != 0;
}

UINT mappedPage(const std::string &name) {
    UINT codePage = CP_ACP;
    return usablePage(name.c_str(), codePage) ? codePage : g_hostCodePage.load();
}

// The calling thread's pinned page, else the process-wide one. The last
// pinned name is mapped once per thread, not once per conversion; it is kept
// in a plain array, as a thread-local object with a destructor is not safe
// in the DLL while threads come and go. A longer name is mapped every time.
UINT hostPage() {
    const std::string *pinned = THostCodePagePin::pinned();
    if (pinned == nullptr) return g_hostCodePage.load();
    constexpr std::size_t kNameSize = 64;
    thread_local char t_name[kNameSize];
    thread_local UINT t_page = CP_ACP;
    if (pinned->size() >= kNameSize) return mappedPage(*pinned);
    if (t_name[0] == '\0' || std::strcmp(pinned->c_str(), t_name) != 0) {
        t_page = mappedPage(*pinned);
        std::memcpy(t_name, pinned->c_str(), pinned->size() + 1);
    }
    return t_page;
}

UINT pageOf(CodePage page) { return page == CodePage::Utf8 ? CP_UTF8 : hostPage(); }

}  // namespace

bool setHostCodePage(const char *name) {
    UINT codePage = 0;
    if (!usablePage(name, codePage)) return false;
    std::lock_guard<std::mutex> lock(g_nameMutex);
    g_hostName = name;
    g_hostCodePage = codePage;
    return true;
}

std::string hostCodePage() {
    std::lock_guard<std::mutex> lock(g_nameMutex);
    return g_hostName;
}

int toUtf16(CodePage from, const char *src, int srcBytes, char16_t *dst, int dstUnits) {
    if (src == nullptr || srcBytes <= 0) return 0;
    return MultiByteToWideChar(pageOf(from), 0, src, srcBytes, reinterpret_cast<LPWSTR>(dst),
                               dst != nullptr ? dstUnits : 0);
}

int fromUtf16(CodePage to, const char16_t *src, int srcUnits, char *dst, int dstBytes) {
    if (src == nullptr || srcUnits <= 0) return 0;
    return WideCharToMultiByte(pageOf(to), 0, reinterpret_cast<LPCWSTR>(src), srcUnits, dst,
                               dst != nullptr ? dstBytes : 0, nullptr, nullptr);
}

// The system converts only through UTF-16; one page is read once, so a
// setCodePage between the two halves cannot mix pages.
int convertDirect(CodePage from, CodePage to, const char *src, int srcBytes, char *dst,
                  int dstBytes) {
    if (src == nullptr || srcBytes <= 0) return 0;
    const UINT host = hostPage();
    const UINT fromPage = from == CodePage::Utf8 ? CP_UTF8 : host;
    const UINT toPage = to == CodePage::Utf8 ? CP_UTF8 : host;
    const int units = MultiByteToWideChar(fromPage, 0, src, srcBytes, nullptr, 0);
    if (units <= 0) return 0;
    wchar_t local[kLocalUnits];
    std::vector<wchar_t> large;
    wchar_t *wide = local;
    if (units > kLocalUnits) {
        large.resize(static_cast<std::size_t>(units));
        wide = large.data();
    }
    MultiByteToWideChar(fromPage, 0, src, srcBytes, wide, units);
    const int bytes = WideCharToMultiByte(toPage, 0, wide, units, nullptr, 0, nullptr,
                                          nullptr);
    if (bytes > dstBytes) return -1;
    return WideCharToMultiByte(toPage, 0, wide, units, dst, dstBytes, nullptr, nullptr);
}

int utf16UnitsOfUtf8(const char *text, std::size_t length) {
    if (text == nullptr || length == 0) return 0;
    return MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0);
}

}  // namespace platform
