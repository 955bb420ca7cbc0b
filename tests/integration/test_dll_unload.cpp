// A Windows host that loads the DLL, lets threads make calls and leave, and
// frees it again, round after round: nothing crashes or hangs, at the end
// of a round or at the process's exit, and the process's handles and
// memory stay flat.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "QuilvoRestSDK.h"
#include "support/HostThread.h"
#include "support/HttpReplies.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {

using testing_support::HostThread;
using testing_support::Script;
using testing_support::ScriptedServer;

constexpr wchar_t kDll[] = L"QuilvoRestSDK.dll";

// The exports a round uses, found in the DLL it loaded.
class TLoadedLibrary {
public:
    TLoadedLibrary() : m_module(LoadLibraryW(kDll)) {}
    ~TLoadedLibrary() {
        if (m_module != nullptr) FreeLibrary(m_module);
    }
    TLoadedLibrary(const TLoadedLibrary &) = delete;
    TLoadedLibrary &operator=(const TLoadedLibrary &) = delete;

    bool loaded() const { return m_module != nullptr; }
    template <typename Function>
    Function *find(const char *name) const {
        return reinterpret_cast<Function *>(
            reinterpret_cast<void *>(GetProcAddress(m_module, name)));
    }

private:
    HMODULE m_module;
};

// Typed by the header's own declaration, so a changed export shows here.
#define QUILVO_FIND(library, name) (library).find<decltype(::name)>(#name)

struct TProcessUse {
    DWORD handles = 0;
    SIZE_T committedBytes = 0;
};

// Wine's GetProcessHandleCount says 0: there the open handles are counted
// one by one, as the values GetHandleInformation knows.
DWORD handleCount() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

TProcessUse processUse() {
    TProcessUse use;
    use.handles = handleCount();
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        use.committedBytes = counters.PagefileUsage;
    }
    return use;
}

// One round: load, configure, threads that each make a call and a failing
// call and leave, unInit, unload. Empty when all went well.
std::string oneRound(int port) {
    TLoadedLibrary library;
    if (!library.loaded()) return "LoadLibrary failed";
    auto *initFn = QUILVO_FIND(library, init);
    auto *setAccountFn = QUILVO_FIND(library, setAccount);
    auto *queryFn = QUILVO_FIND(library, queryAccountInfo);
    auto *smsFn = QUILVO_FIND(library, sendTemplateSMS);
    auto *detailFn = QUILVO_FIND(library, errorDetail);
    auto *unInitFn = QUILVO_FIND(library, unInit);
    if (!initFn || !setAccountFn || !queryFn || !smsFn || !detailFn || !unInitFn) {
        return "an export is missing";
    }
    if (initFn("http://127.0.0.1", port) != QUILVO_OK ||
        setAccountFn("AC1", "unload-token") != QUILVO_OK) {
        return "the configuration failed";
    }
    constexpr int kThreads = 4;
    std::vector<std::string> wrong(kThreads);
    {
        std::vector<std::unique_ptr<HostThread>> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.push_back(std::make_unique<HostThread>([&, t] {
                AccountInfoResult account;
                const int code = queryFn(&account);
                if (code != QUILVO_OK) wrong[t] = "queryAccountInfo " + std::to_string(code);
                TemplateSMSResult sms;
                smsFn(&sms, nullptr, "1", nullptr, 0);
                if (std::string(detailFn()) != "to is null") wrong[t] = detailFn();
            }));
        }
    }
    for (const std::string &text : wrong) {
        if (!text.empty()) return text;
    }
    return unInitFn() == QUILVO_OK ? "" : "unInit failed";
}

TEST(DllUnload, ThreadsCallThenLeaveAndTheDllGoesRoundAfterRound) {
    testing_support::ScopedTempDir dir;
    ScriptedServer server(Script().send(testing_support::okReply(
        "<Response><statusCode>000000</statusCode><Account><friendlyName>scripted"
        "</friendlyName></Account></Response>")));
    constexpr int kWarmUp = 20;
    constexpr int kRounds = 200;
    TProcessUse warm;
    for (int round = 1; round <= kRounds; ++round) {
        const std::string wrong = oneRound(server.port());
        ASSERT_EQ("", wrong) << "round " << round;
        if (round == kWarmUp) warm = processUse();
    }
    const TProcessUse last = processUse();
    std::printf("over %d rounds: handles %lu -> %lu, committed bytes %llu -> %llu\n",
                kRounds - kWarmUp, static_cast<unsigned long>(warm.handles),
                static_cast<unsigned long>(last.handles),
                static_cast<unsigned long long>(warm.committedBytes),
                static_cast<unsigned long long>(last.committedBytes));
    // Generous: one handle or 64 KiB kept per round would pass neither.
    EXPECT_LE(last.handles, warm.handles + 30);
    ASSERT_GT(warm.handles, 0u);
    ASSERT_GT(warm.committedBytes, 0u);
    EXPECT_LE(last.committedBytes, warm.committedBytes + 8 * 1024 * 1024);
}

}  // namespace
