/*
 * Keeps the process-wide settings as one shared pointer to an immutable snapshot. A setter checks
 * its input, then swaps in a changed copy under the mutex; a reader takes its own reference under
 * the same mutex, so what it holds stays whole across later changes. A thread may pin a snapshot,
 * which inEffect() prefers, while the plain getters report the current values even under a pin.
 */
#include "https/TransportSettings.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <mutex>

#include "https/TlsContext.h"

namespace transport {
namespace {

std::mutex g_mutex;

std::shared_ptr<const TSettings> &currentSlot() {
    // Never destroyed: an exchange on a thread the host did not join may
    // still read it while the process exits.
    static auto *const slot = new std::shared_ptr<const TSettings>([] {
        auto first = std::make_shared<TSettings>();
        first->trust = std::make_shared<tls::TTrust>("");
        return first;
    }());
    return *slot;
}

// Points at the m_settings member of this thread's innermost living TPin, so pins must end on the
// thread that made them, in reverse order.
thread_local const std::shared_ptr<const TSettings> *t_pinned = nullptr;

// Applies change to a copy of the current settings and makes it current.
template <class Change>
void update(Change change) {
    // Held from copy to swap: two setters at once could otherwise start from the same snapshot and
    // lose one change. change must not call current() or update(), as the mutex is not recursive.
    std::lock_guard<std::mutex> lock(g_mutex);
    auto next = std::make_shared<TSettings>(*currentSlot());
    change(*next);
    currentSlot() = std::move(next);
}

bool holdsCertificate(const char *path) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path, "r"), BIO_free);
    if (!bio) return false;
    std::unique_ptr<X509, decltype(&X509_free)> cert(
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    return cert != nullptr;
}

}  // namespace

std::shared_ptr<const TSettings> current() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return currentSlot();
}

std::shared_ptr<const TSettings> inEffect() {
    if (t_pinned != nullptr) return *t_pinned;
    return current();
}

TPin::TPin(std::shared_ptr<const TSettings> settings)
    : m_settings(std::move(settings)), m_previous(t_pinned) {
    t_pinned = &m_settings;
}

TPin::~TPin() { t_pinned = m_previous; }

bool setTrustedCaFile(const char *path) {
    std::string file;
    if (path != nullptr && *path != '\0') {
        // Parses just the first certificate; the whole bundle is loaded when the new trust first
        // builds its context.
        if (!holdsCertificate(path)) return false;
        file = path;
    }
    auto trust = std::make_shared<tls::TTrust>(std::move(file));
    update([&](TSettings &settings) { settings.trust = std::move(trust); });
    return true;
}

std::string trustedCaFile() { return current()->trust->caFile(); }

bool setExchangeTimeoutMs(int ms) {
    if (ms < 0) return false;
    update([&](TSettings &settings) { settings.timeoutMs = ms; });
    return true;
}

int exchangeTimeoutMs() { return current()->timeoutMs; }

bool setKeepAliveSeconds(int seconds) {
    if (seconds < 0) return false;
    update([&](TSettings &settings) { settings.keepAliveSeconds = seconds; });
    return true;
}

int keepAliveSeconds() { return current()->keepAliveSeconds; }

bool setProxy(const char *url, std::string &reason) {
    ProxyUrl parsed;
    // Null or empty skips the parser, so parsed stays as constructed and clears the proxy.
    if (url != nullptr && *url != '\0' && !parseProxyUrl(url, parsed, reason)) return false;
    update([&](TSettings &settings) { settings.proxy = std::move(parsed); });
    return true;
}

ProxyUrl proxy() { return current()->proxy; }

bool setRetry(const RetryPolicy &policy) {
    if (policy.attempts < 1 || policy.attempts > RetryPolicy::kMaxAttempts) return false;
    if (policy.firstDelayMs < 0 || policy.firstDelayMs > policy.maxDelayMs) return false;
    update([&](TSettings &settings) { settings.retry = policy; });
    return true;
}

}  // namespace transport
