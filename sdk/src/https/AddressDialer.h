// Connecting to a host that resolves to several addresses: each is tried in
// the resolver's order, IPv6 and IPv4 alike, until one accepts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "https/Deadline.h"
#include "platform/Socket.h"

namespace dial {

struct Outcome {
    int socket = -1;        // connected and non-blocking; -1 when none connected
    bool noSocket = false;  // not one socket could be created
    std::string reason;     // why the last attempt failed
};

// Every attempt shares the one deadline. onAttempt runs with each new
// socket before its connect.
Outcome connectFirst(
    const std::vector<platform::TAddress> &addresses, TDeadline &deadline,
    const std::function<void(int socket, const platform::TAddress &address)> &onAttempt);

}  // namespace dial
