// Process-wide settings of the connection client, set by the host.
#pragma once

#include <string>

#include "https/ProxyUrl.h"

namespace transport {

inline constexpr int kDefaultTimeoutMs = 30000;

// A PEM bundle of trusted authorities; empty means OpenSSL's default paths.
// Returns false (and keeps the old value) when the file is missing or holds
// no certificate.
bool setTrustedCaFile(const char *path);
std::string trustedCaFile();
// Goes up with every accepted setTrustedCaFile, so a cache of the loaded
// authorities knows when to load them again.
unsigned trustedCaGeneration();

// The longest one exchange may take, connect to last byte; 0 means no limit.
// Returns false for a negative value.
bool setExchangeTimeoutMs(int ms);
int exchangeTimeoutMs();

// How long an idle connection is kept for the next exchange with the same
// host and port; 0 (the default) sends "Connection:close" and keeps none.
// Returns false for a negative value.
bool setKeepAliveSeconds(int seconds);
int keepAliveSeconds();

// The HTTP proxy every exchange goes through; null or empty: none. False,
// with the fault in reason, for a malformed URL (the old value stays).
bool setProxy(const char *url, std::string &reason);
// A copy of the setting; empty() when there is no proxy.
ProxyUrl proxy();

}  // namespace transport
