// The proxy setting as a host gives it: a URL that is taken has a host and a
// port in range, and a user exactly when it has an Authorization value.
#include <cstdlib>
#include <string>

#include "https/ProxyUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string url(reinterpret_cast<const char *>(data), size);
    transport::ProxyUrl proxy;
    std::string reason;
    if (!transport::parseProxyUrl(url, proxy, reason)) {
        if (reason.empty()) std::abort();
        return 0;
    }
    if (proxy.host.empty() || proxy.resolveName.empty()) std::abort();
    if (proxy.port < 1 || proxy.port > 65535) std::abort();
    if (proxy.user.empty() != proxy.authorization.empty()) std::abort();
    return 0;
}
