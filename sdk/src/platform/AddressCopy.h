// For the socket files only, after their system's socket headers: the
// resolver's list, in either system's addrinfo, as TAddress values in the
// resolver's order, and numeric addresses read without the resolver.
#pragma once

#include <cstdlib>
#include <cstring>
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

}  // namespace platform
