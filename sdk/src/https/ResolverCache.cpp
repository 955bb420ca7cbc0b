#include "https/ResolverCache.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace resolve {
namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
    std::shared_ptr<const TAddresses> addresses;
    Clock::time_point expires;
};

std::mutex g_mutex;
// Never destroyed: a host thread may still resolve while the process exits.
std::map<std::string, Entry> &cache() {
    static auto *const entries = new std::map<std::string, Entry>;
    return *entries;
}

std::string keyOf(const std::string &name, const std::string &port) { return name + "\n" + port; }

// An IPv4 or IPv6 literal with a port the resolver would take as it stands.
bool numeric(const std::string &name, const std::string &port, TAddresses &out) {
    char *end = nullptr;
    const unsigned long number = std::strtoul(port.c_str(), &end, 10);
    if (port.empty() || *end != '\0' || number > 65535) return false;
    TAddress one{};
    if (auto *v4 = reinterpret_cast<sockaddr_in *>(&one.address);
        inet_pton(AF_INET, name.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(number));
        one.size = sizeof(sockaddr_in);
        one.family = AF_INET;
    } else if (auto *v6 = reinterpret_cast<sockaddr_in6 *>(&one.address);
               inet_pton(AF_INET6, name.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(number));
        one.size = sizeof(sockaddr_in6);
        one.family = AF_INET6;
    } else {
        return false;
    }
    out.push_back(one);
    return true;
}

int ask(const std::string &name, const std::string &port, TAddresses &out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *list = nullptr;
    const int result = getaddrinfo(name.c_str(), port.c_str(), &hints, &list);
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(list, freeaddrinfo);
    if (result != 0) return result;
    for (const addrinfo *at = list; at != nullptr; at = at->ai_next) {
        if (at->ai_addrlen > sizeof(sockaddr_storage)) continue;
        TAddress one{};
        std::memcpy(&one.address, at->ai_addr, at->ai_addrlen);
        one.size = static_cast<socklen_t>(at->ai_addrlen);
        one.family = at->ai_family;
        out.push_back(one);
    }
    return 0;
}

void keep(const std::string &key, std::shared_ptr<const TAddresses> addresses) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::map<std::string, Entry> &entries = cache();
    const Clock::time_point now = Clock::now();
    for (auto at = entries.begin(); at != entries.end();) {
        at = at->second.expires <= now ? entries.erase(at) : std::next(at);
    }
    if (entries.size() >= kMostNames && entries.count(key) == 0) {
        auto oldest = entries.begin();
        for (auto at = entries.begin(); at != entries.end(); ++at) {
            if (at->second.expires < oldest->second.expires) oldest = at;
        }
        entries.erase(oldest);
    }
    entries[key] = {std::move(addresses), now + std::chrono::seconds(kKeepSeconds)};
}

}  // namespace

int lookUp(const std::string &name, const std::string &port,
           std::shared_ptr<const TAddresses> &found) {
    const std::string key = keyOf(name, port);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto at = cache().find(key);
        if (at != cache().end() && at->second.expires > Clock::now()) {
            found = at->second.addresses;
            return 0;
        }
    }
    // A literal is kept like a name, so a call allocates nothing for it.
    auto fresh = std::make_shared<TAddresses>();
    const int result = numeric(name, port, *fresh) ? 0 : ask(name, port, *fresh);
    if (result != 0) return result;
    found = fresh;
    if (!fresh->empty()) keep(key, std::move(fresh));
    return 0;
}

void forget(const std::string &name, const std::string &port) {
    std::lock_guard<std::mutex> lock(g_mutex);
    cache().erase(keyOf(name, port));
}

std::size_t cachedNames() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return cache().size();
}

}  // namespace resolve
