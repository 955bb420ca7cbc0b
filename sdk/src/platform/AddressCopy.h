// For the socket files only, after their system's socket headers: the
// resolver's list, in either system's addrinfo, as TAddress values in the
// resolver's order, and numeric addresses read without the resolver.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Socket.h"

namespace platform {

template <typename AddressInfo>
void copyAddresses(const AddressInfo *list, std::vector<TAddress> &found) {
    found.clear();
    for (const AddressInfo *at = list; at != nullptr; at = at->ai_next) {
        if (at->ai_addrlen > sizeof(TAddress::bytes)) continue;
        TAddress address;
        address.family = at->ai_family;
        address.length = static_cast<int>(at->ai_addrlen);
        std::memcpy(address.bytes, at->ai_addr, at->ai_addrlen);
        found.push_back(address);
    }
}

// An IPv4 or IPv6 literal with a decimal port becomes the one address found.
inline bool copyLiteral(const std::string &host, const std::string &port,
                        std::vector<TAddress> &found) {
    char *end = nullptr;
    const unsigned long number = std::strtoul(port.c_str(), &end, 10);
    if (port.empty() || *end != '\0' || number > 65535) return false;
    TAddress address;
    void *raw = address.bytes;
    auto *v4 = static_cast<sockaddr_in *>(raw);
    auto *v6 = static_cast<sockaddr_in6 *>(raw);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<unsigned short>(number));
        address.family = AF_INET;
        address.length = static_cast<int>(sizeof(sockaddr_in));
    } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<unsigned short>(number));
        address.family = AF_INET6;
        address.length = static_cast<int>(sizeof(sockaddr_in6));
    } else {
        return false;
    }
    found.assign(1, address);
    return true;
}

// The look-up both systems share; `reasonOf` turns getaddrinfo's result
// into the system's own text.
template <typename ReasonOf>
bool resolveAddresses(const std::string &host, const std::string &port,
                      std::vector<TAddress> &found, std::string &reason, ReasonOf reasonOf) {
    if (copyLiteral(host, port, found)) return true;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *list = nullptr;
    const int result = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(list, freeaddrinfo);
    if (result != 0) {
        reason = reasonOf(result);
        return false;
    }
    copyAddresses(list, found);
    if (found.empty()) reason = "no address";
    return !found.empty();
}

inline std::string numericText(const TAddress &address) {
    char text[INET6_ADDRSTRLEN] = {};
    const void *raw = address.bytes;
    if (address.family == AF_INET6) {
        inet_ntop(AF_INET6, &static_cast<const sockaddr_in6 *>(raw)->sin6_addr, text, sizeof text);
    } else if (address.family == AF_INET) {
        inet_ntop(AF_INET, &static_cast<const sockaddr_in *>(raw)->sin_addr, text, sizeof text);
    }
    return text;
}

}  // namespace platform
