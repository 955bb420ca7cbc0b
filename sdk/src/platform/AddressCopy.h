// For the socket files only: the resolver's list, in either system's
// addrinfo, as TAddress values in the resolver's order.
#pragma once

#include <cstring>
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

}  // namespace platform
