#include "ResultTable.h"

#include <cstdio>

namespace quilvo_bench {
namespace {

double perSecond(const RunResult &r) { return r.wallSeconds > 0 ? r.calls / r.wallSeconds : 0; }

double cpuMicrosPerCall(const RunResult &r) {
    return r.calls > 0 ? r.cpuSeconds * 1e6 / r.calls : 0;
}

}  // namespace

void printTable(const std::vector<TableRow> &rows) {
    // Spelled out rather than padded by printf, which counts the two bytes of µ.
    std::printf("transport client    calls   wall s   calls/s  CPU µs/call  failures\n");
    for (const TableRow &row : rows) {
        const RunResult &r = row.result;
        std::printf("%-9s %-8s %6d %8.3f %9.1f %12.1f %9d\n", row.transport.c_str(),
                    row.client.c_str(), r.calls, r.wallSeconds, perSecond(r), cpuMicrosPerCall(r),
                    r.failures);
    }
    for (const TableRow &row : rows) {
        if (row.result.failures == 0) continue;
        std::printf("%s/%s last failure: %s\n", row.transport.c_str(), row.client.c_str(),
                    row.result.lastFailure.c_str());
    }
}

}  // namespace quilvo_bench
