/*
 * Turns the rounds of a benchmark into text tables on stdout. A figure is worked out per round
 * first and then reduced to a median, so one odd round moves the summary little. Ratios pair two
 * lists by index, which relies on both being filled in the same round order. The figure is passed
 * in as a function, so one median and one ratio routine serve speed, CPU and heap alike. No state
 * is kept between calls.
 */
#include "ResultTable.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace quilvo_bench {
namespace {

using Figure = std::function<double(const RunResult &)>;

// Takes its own copy because sorting reorders it. An even count averages the two middle values: 1,
// 2, 4, 9 gives (2 + 4) / 2 = 3. An empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double medianOf(const std::vector<RunResult> &runs, const Figure &figure) {
    std::vector<double> values;
    for (const RunResult &run : runs) values.push_back(figure(run));
    return median(values);
}

// The cast makes this a floating-point division, so 150 bytes over 100 calls is 1.5. A run without
// calls gives 0 instead of dividing by zero.
double heapPerCall(const RunResult &r) {
    return r.calls > 0 ? static_cast<double>(r.heapBytes) / r.calls : 0;
}

double allocationsPerCall(const RunResult &r) {
    return r.calls > 0 ? static_cast<double>(r.allocations) / r.calls : 0;
}

int failures(const std::vector<RunResult> &runs) {
    int n = 0;
    for (const RunResult &run : runs) n += run.failures;
    return n;
}

// a/b round by round; prints each and returns their median.
double ratios(const std::vector<RunResult> &a, const std::vector<RunResult> &b,
              const Figure &figure, const char *what) {
    std::vector<double> values;
    std::printf("    %-10s", what);
    // Stops at the shorter list, so a round without a partner is left out of the median too.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const double under = figure(b[i]);
        // A divisor of 0 records 0 for the round rather than infinity, and that 0 still counts:
        // rounds of 0, 1.10 and 1.20 have the median 1.10.
        values.push_back(under > 0 ? figure(a[i]) / under : 0);
        std::printf(" %5.2f", values.back());
    }
    const double middle = median(values);
    std::printf("  median %.2fx\n", middle);
    return middle;
}

void printClient(const std::string &row, const char *client, const std::vector<RunResult> &runs,
                 bool heapCounted) {
    std::printf("%-24s %-8s %10.1f %12.1f", row.c_str(), client,
                medianOf(runs, [](const RunResult &r) { return r.perSecond(); }),
                medianOf(runs, [](const RunResult &r) { return r.cpuMicrosPerCall(); }));
    // The placeholders keep the widths 12 and 9 of the numbers, so the failures column stays in
    // line.
    if (heapCounted) {
        std::printf(" %12.0f %9.1f", medianOf(runs, heapPerCall),
                    medianOf(runs, allocationsPerCall));
    } else {
        std::printf(" %12s %9s", "n/a", "n/a");
    }
    std::printf(" %8d\n", failures(runs));
    // Prints the message of the first round that had failures and stops there, while the count
    // above sums the failures of every round.
    for (const RunResult &run : runs) {
        if (run.failures == 0) continue;
        std::printf("    last failure: %s\n", run.lastFailure.c_str());
        break;
    }
}

double cpuPerCall(const RunResult &r) { return r.cpuMicrosPerCall(); }

// The most CPU per call over the floor's that each transport may spend.
double floorTarget(const Mode &mode) {
    // 0 stands for no target, and printFloorSummary then prints no verdict. A median of 1.12 meets
    // the 1.15 for resumed TLS but misses the 1.10 for fresh TLS.
    if (!mode.tls) return mode.reuse == Reuse::KeptAlive ? 0 : 1.25;
    if (mode.reuse == Reuse::Fresh) return 1.10;
    return mode.reuse == Reuse::Resumed ? 1.15 : 1.30;
}

void printRatios(const std::vector<RunResult> &quilvo, const std::vector<RunResult> &curl) {
    // The two ratios read in opposite directions: 1200 against 1000 calls/s prints 1.20 and
    // favours quilvo, while 1.20 for CPU/call means quilvo spent more.
    ratios(
        quilvo, curl, [](const RunResult &r) { return r.perSecond(); }, "calls/s");
    ratios(
        quilvo, curl, [](const RunResult &r) { return r.cpuMicrosPerCall(); }, "CPU/call");
}

}  // namespace

void printComparisons(const std::vector<Comparison> &rows, bool heapCounted) {
    // Spelled out rather than padded by printf, which counts the two bytes of µ.
    std::printf(
        "row                      client      calls/s  CPU µs/call  heap B/call  allocs/c "
        "failures\n");
    for (const Comparison &row : rows) {
        printClient(row.mode.name, "quilvo", row.quilvo, heapCounted);
        printClient(row.mode.name, "libcurl", row.curl, heapCounted);
        if (!row.floor.empty()) printClient(row.mode.name, "floor", row.floor, heapCounted);
        std::printf("  quilvo/libcurl per round:\n");
        printRatios(row.quilvo, row.curl);
        if (row.floor.empty()) continue;
        std::printf("  quilvo/floor per round:\n");
        ratios(row.quilvo, row.floor, cpuPerCall, "CPU/call");
    }
}

void printFloorSummary(const std::vector<Comparison> &rows) {
    std::printf("CPU per call over the floor's, median of the rounds' ratios:\n");
    for (const Comparison &row : rows) {
        if (row.floor.empty()) continue;
        std::vector<double> values;
        // Same pairing and same zero rule as in ratios, repeated here because this summary prints
        // one line per row and not the single rounds.
        for (std::size_t i = 0; i < row.quilvo.size() && i < row.floor.size(); ++i) {
            const double under = cpuPerCall(row.floor[i]);
            values.push_back(under > 0 ? cpuPerCall(row.quilvo[i]) / under : 0);
        }
        const double middle = median(values);
        const double target = floorTarget(row.mode);
        if (target > 0) {
            std::printf("  %-24s %5.2fx  target <= %.2fx  %s\n", row.mode.name.c_str(), middle,
                        target, middle <= target ? "met" : "missed");
        } else {
            std::printf("  %-24s %5.2fx\n", row.mode.name.c_str(), middle);
        }
    }
}

void printVersus(const std::string &label, const std::vector<RunResult> &quilvo,
                 const std::vector<RunResult> &curl) {
    std::printf("%s per round:\n", label.c_str());
    printRatios(quilvo, curl);
}

void printScaling(const std::vector<Scaling> &rows) {
    for (const Scaling &row : rows) {
        std::printf(
            "%-24s quilvo, 1 thread %9.1f calls/s, %d threads %9.1f calls/s, failures %d\n",
            row.name.c_str(), medianOf(row.one, [](const RunResult &r) { return r.perSecond(); }),
            row.threads, medianOf(row.many, [](const RunResult &r) { return r.perSecond(); }),
            failures(row.one) + failures(row.many));
        std::printf("  %d threads / 1 thread per round:\n", row.threads);
        // The many-thread rounds are the dividend, so 3.50 means 3.5 times the calls per second of
        // one thread.
        ratios(
            row.many, row.one, [](const RunResult &r) { return r.perSecond(); }, "calls/s");
        if (row.floorMany.empty()) continue;
        std::printf("  quilvo/floor from %d threads per round:\n", row.threads);
        ratios(row.many, row.floorMany, cpuPerCall, "CPU/call");
    }
}

bool anyFailure(const std::vector<RunResult> &runs) { return failures(runs) > 0; }

}  // namespace quilvo_bench
