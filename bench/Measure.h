// The one timing loop both clients run through.
#pragma once

#include <string>

#include "BenchClient.h"

namespace quilvo_bench {

struct RunResult {
    int calls = 0;
    int failures = 0;
    double wallSeconds = 0;
    double cpuSeconds = 0;  // of the calling thread only
    std::string lastFailure;
};

// Runs `warmup` unmeasured calls, then `calls` measured ones.
RunResult measure(BenchClient &client, int warmup, int calls);

}  // namespace quilvo_bench
