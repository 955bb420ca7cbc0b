// Host names resolved once a minute rather than once an exchange: the
// system's resolver reads its files on every call. A numeric address is
// never given to the resolver.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Socket.h"

namespace resolve {

using TAddresses = std::vector<platform::TAddress>;

inline constexpr int kKeepSeconds = 60;
inline constexpr std::size_t kMostNames = 64;

// The stream addresses of name at port, in the resolver's order: from the
// cache while younger than kKeepSeconds, else from platform::resolve, and
// cached when any was found. False with the resolver's reason when none was.
bool lookUp(const std::string &name, const std::string &port,
            std::shared_ptr<const TAddresses> &found, std::string &reason);

// No address of name accepted a connection: the next exchange asks the
// resolver again, so a server that moved is found.
void forget(const std::string &name, const std::string &port);

// The number of names cached (for tests).
std::size_t cachedNames();

}  // namespace resolve
