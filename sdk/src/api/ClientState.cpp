#include "api/ClientState.h"

#include <atomic>
#include <mutex>

#include "QuilvoRestSDK.h"
#include "api/ConfigSlot.h"

namespace {

std::mutex g_configMutex;

TConfig initialConfig() {
    TConfig config;
    config.m_transport = transport::current();
    config.m_codePage = platform::hostCodePage();
    config.m_logLevel = g_logLevel.load();
    return config;
}

// Never destroyed: a host thread still in an operation at exit may read it.
std::shared_ptr<const TConfig> &configSlot() {
    static auto *const slot =
        new std::shared_ptr<const TConfig>(std::make_shared<const TConfig>(initialConfig()));
    return *slot;
}

// Goes up with every change, after the slot holds it.
std::atomic<unsigned> g_generation{0};

}  // namespace

std::shared_ptr<const TConfig> lockedConfig(unsigned *generation) {
    std::lock_guard<std::mutex> lock(g_configMutex);
    if (generation != nullptr) *generation = g_generation.load(std::memory_order_relaxed);
    return configSlot();
}

unsigned configGeneration() { return g_generation.load(std::memory_order_acquire); }

int changeConfig(const std::function<int(TConfig &)> &change) {
    static std::mutex changing;
    // One change at a time, reading the slot only under its own short lock,
    // so operations that take the configuration never wait for a change.
    std::lock_guard<std::mutex> serial(changing);
    auto next = std::make_shared<TConfig>(*currentConfig());
    if (const int code = change(*next)) return code;
    std::lock_guard<std::mutex> lock(g_configMutex);
    configSlot() = std::move(next);
    g_generation.fetch_add(1, std::memory_order_release);
    return QUILVO_OK;
}

TOperationScope::TOperationScope(const TConfig &config)
    : m_logLevel(config.m_logLevel),
      m_codePage(config.m_codePage),
      m_transport(config.m_transport) {}

int reportNoClient(const char *function) {
    QX_LOG(3, kTagApi, "%s, ret=%d,no client: call init first", function, QUILVO_ERR_NO_CLIENT);
    return QUILVO_ERR_NO_CLIENT;
}
