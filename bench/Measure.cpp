/*
 * Times clients call by call and adds up wall time, CPU time and heap use in a RunResult.
 * Activation and warm-up come first and leave no trace in the figures. With several threads each
 * one fills its own result, and the caller's thread merges them after joining. CPU time and heap
 * counts are per thread, so both must be read on the thread that makes the call.
 */
#include "Measure.h"

#include <time.h>

#include <chrono>
#include <thread>
#include <vector>

#include "HeapCount.h"

namespace quilvo_bench {
namespace {

using Clock = std::chrono::steady_clock;

// The simulator serves from threads of this same process, so process CPU
// time would bill its work to the client.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The measured calls of one thread; wall time summed call by call so that
// prepare() stays out of it.
RunResult timedCalls(BenchClient &client, int calls) {
    RunResult result;
    result.calls = calls;
    for (int i = 0; i < calls; ++i) {
        client.prepare();
        // The readings are nested around the call with the wall clock innermost, so the cost of
        // taking the others stays out of the wall time.
        const HeapCount heapBefore = threadHeapCount();
        const double cpuBefore = threadCpuSeconds();
        const auto wallBefore = Clock::now();
        const bool ok = client.call();
        result.wallSeconds += std::chrono::duration<double>(Clock::now() - wallBefore).count();
        result.cpuSeconds += threadCpuSeconds() - cpuBefore;
        const HeapCount heapAfter = threadHeapCount();
        // The counters run for the life of the thread; the difference is this call's share.
        result.heapBytes += heapAfter.bytes - heapBefore.bytes;
        result.allocations += heapAfter.allocations - heapBefore.allocations;
        // A failed call keeps its time and heap use in the sums, so figures with failures above 0
        // mix both kinds. Of the texts the latest survives, copied after the readings.
        if (!ok) {
            ++result.failures;
            result.lastFailure = client.lastFailure();
        }
    }
    return result;
}

// Results are ignored here; a lasting fault shows up again in the measured calls.
void warmUp(BenchClient &client, int warmup) {
    for (int i = 0; i < warmup; ++i) {
        client.prepare();
        client.call();
    }
}

}  // namespace

RunResult measure(BenchClient &client, int warmup, int calls) {
    if (!client.activate()) {
        RunResult refused;
        refused.calls = calls;
        // A refused client reports every call as failed with no time spent, which makes
        // perSecond() 0.
        refused.failures = calls;
        refused.lastFailure = client.lastFailure();
        return refused;
    }
    warmUp(client, warmup);
    return timedCalls(client, calls);
}

RunResult measureThreads(const std::function<std::unique_ptr<BenchClient>()> &make, int threads,
                         int warmup, int callsPerThread) {
    std::vector<std::unique_ptr<BenchClient>> clients;
    for (int t = 0; t < threads; ++t) clients.push_back(make());
    RunResult total;
    // One activation serves all threads since the settings are process-wide, so make() must return
    // clients that want the same ones. threads must be at least 1, as front() needs an element.
    if (!clients.front()->activate()) {
        total.failures = total.calls = threads * callsPerThread;
        total.lastFailure = clients.front()->lastFailure();
        return total;
    }
    // Warm-ups run one after another on this thread, before the clock starts.
    for (auto &client : clients) warmUp(*client, warmup);
    // Sized before the threads start and never resized, so each thread writes its own element
    // without a lock.
    std::vector<RunResult> results(clients.size());
    std::vector<std::thread> running;
    const auto wallStart = Clock::now();
    for (std::size_t t = 0; t < clients.size(); ++t) {
        // t is copied because the loop goes on changing it; the references stay valid as every
        // thread is joined below.
        running.emplace_back([&, t] { results[t] = timedCalls(*clients[t], callsPerThread); });
    }
    for (auto &thread : running) thread.join();
    // Taken across all threads rather than summed: four threads busy for 2 s side by side took
    // about 2 s, not 8.
    total.wallSeconds = std::chrono::duration<double>(Clock::now() - wallStart).count();
    for (const RunResult &r : results) {
        total.calls += r.calls;
        total.failures += r.failures;
        total.cpuSeconds += r.cpuSeconds;
        total.heapBytes += r.heapBytes;
        total.allocations += r.allocations;
        // With failures in several threads the text of the last one in thread order remains.
        if (!r.lastFailure.empty()) total.lastFailure = r.lastFailure;
    }
    return total;
}

}  // namespace quilvo_bench
