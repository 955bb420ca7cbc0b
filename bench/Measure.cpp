#include "Measure.h"

#include <time.h>

#include <chrono>

namespace quilvo_bench {
namespace {

// The simulator serves from threads of this same process, so process CPU
// time would bill its work to the client.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

RunResult measure(BenchClient &client, int warmup, int calls) {
    for (int i = 0; i < warmup; ++i) client.call();

    RunResult result;
    result.calls = calls;
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    for (int i = 0; i < calls; ++i) {
        if (!client.call()) ++result.failures;
    }
    result.cpuSeconds = threadCpuSeconds() - cpuStart;
    result.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (result.failures > 0) result.lastFailure = client.lastFailure();
    return result;
}

}  // namespace quilvo_bench
