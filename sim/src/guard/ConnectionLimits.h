// How long and how much a client may take before the simulator's servers
// stop waiting for it: a few stalled or idle clients must not hold the
// threads every other client needs.
#pragma once

#include <chrono>
#include <cstddef>

namespace quilvo_sim {

struct ConnectionLimits {
    // A fresh connection's first byte, and a kept one's next request.
    std::chrono::milliseconds idle{5000};
    // From a request's first byte to the end of its head, however slowly it trickles.
    std::chrono::milliseconds head{10000};
    // The body, from the end of the head.
    std::chrono::milliseconds body{10000};
    // One write of the reply making no progress.
    std::chrono::milliseconds write{5000};
    std::size_t headerCount = 100;      // more header lines are answered 431
    std::size_t headBytes = 64 * 1024;  // so is a longer head
    std::size_t requestsPerConnection = 100;
    // Connections served at once; more wait for a free worker.
    std::size_t workers = 1024;
};

}  // namespace quilvo_sim
