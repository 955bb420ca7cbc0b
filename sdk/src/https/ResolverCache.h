// Host names resolved once a minute rather than once an exchange: the
// system's resolver reads its files on every call. A numeric address is
// never given to the resolver.
#pragma once

#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

namespace resolve {

struct TAddress {
    sockaddr_storage address;
    socklen_t size;
    int family;
};
using TAddresses = std::vector<TAddress>;

inline constexpr int kKeepSeconds = 60;
inline constexpr std::size_t kMostNames = 64;

// The stream addresses of name at port, in the resolver's order: from the
// cache while younger than kKeepSeconds, else read from a numeric name or
// from getaddrinfo, and cached when any was found. Returns 0, or
// getaddrinfo's error code with nothing found.
int lookUp(const std::string &name, const std::string &port,
           std::shared_ptr<const TAddresses> &found);

// No address of name accepted a connection: the next exchange asks the
// resolver again, so a server that moved is found.
void forget(const std::string &name, const std::string &port);

// The number of names cached (for tests).
std::size_t cachedNames();

}  // namespace resolve
