// Settings of the connection client, set by the host. Each change makes a
// new immutable TSettings; an exchange keeps the one in effect when it began.
#pragma once

#include <memory>
#include <string>

#include "https/ProxyUrl.h"

namespace tls {
class TTrust;
}

namespace transport {

inline constexpr int kDefaultTimeoutMs = 30000;

// How often an operation is tried when its earlier try cannot have acted.
struct RetryPolicy {
    static constexpr int kMaxAttempts = 10;
    int attempts = 1;  // 1: no retry
    int firstDelayMs = 100;
    int maxDelayMs = 2000;
};

struct TSettings {
    // The trusted authorities and the TLS context built for them; never null.
    std::shared_ptr<const tls::TTrust> trust;
    // The longest one exchange may take, connect to last byte; 0: no limit.
    int timeoutMs = kDefaultTimeoutMs;
    // How long an idle connection is kept for the next exchange with the
    // same host and port; 0 sends "Connection:close" and keeps none.
    int keepAliveSeconds = 0;
    // The HTTP proxy every exchange goes through; empty() for none.
    ProxyUrl proxy;
    RetryPolicy retry;
};

// The process-wide settings as they stand now.
std::shared_ptr<const TSettings> current();

// The settings the calling thread's exchanges use: the pinned ones while a
// TPin lives on the thread, else current().
std::shared_ptr<const TSettings> inEffect();

// Holds one settings object for the calling thread (an operation keeps the
// settings it started with).
class TPin {
public:
    explicit TPin(std::shared_ptr<const TSettings> settings);
    ~TPin();
    TPin(const TPin &) = delete;
    TPin &operator=(const TPin &) = delete;

private:
    std::shared_ptr<const TSettings> m_settings;
    const std::shared_ptr<const TSettings> *m_previous;
};

// A PEM bundle of trusted authorities; empty means OpenSSL's default paths.
// Returns false (and keeps the old value) when the file is missing or holds
// no certificate. Every accepted call gives a new trust, so a new TLS
// context on its first use, while exchanges in flight keep theirs.
bool setTrustedCaFile(const char *path);
std::string trustedCaFile();

// Returns false for a negative value.
bool setExchangeTimeoutMs(int ms);
int exchangeTimeoutMs();

// Returns false for a negative value.
bool setKeepAliveSeconds(int seconds);
int keepAliveSeconds();

// The HTTP proxy every exchange goes through; null or empty: none. False,
// with the fault in reason, for a malformed URL (the old value stays).
bool setProxy(const char *url, std::string &reason);
// A copy of the setting; empty() when there is no proxy.
ProxyUrl proxy();

// False (the old value stays) unless 1 <= attempts <= kMaxAttempts and
// 0 <= firstDelayMs <= maxDelayMs.
bool setRetry(const RetryPolicy &policy);

}  // namespace transport
