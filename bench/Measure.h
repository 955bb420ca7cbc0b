// The one timing loop every client runs through.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "BenchClient.h"

namespace quilvo_bench {

struct RunResult {
    int calls = 0;
    int failures = 0;
    double wallSeconds = 0;  // of the calls alone, prepare() left out
    double cpuSeconds = 0;   // of the calling threads only
    unsigned long long heapBytes = 0;
    unsigned long long allocations = 0;
    std::string lastFailure;

    double perSecond() const { return wallSeconds > 0 ? calls / wallSeconds : 0; }
    double cpuMicrosPerCall() const { return calls > 0 ? cpuSeconds * 1e6 / calls : 0; }
};

// Activates the client, runs `warmup` unmeasured calls, then `calls`
// measured ones, each after its untimed prepare().
RunResult measure(BenchClient &client, int warmup, int calls);

// The same from `threads` threads at once, each with a client of its own
// from make(); wall time spans the slowest thread.
RunResult measureThreads(const std::function<std::unique_ptr<BenchClient>()> &make, int threads,
                         int warmup, int callsPerThread);

}  // namespace quilvo_bench
