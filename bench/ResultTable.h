// The figures of one run as a small table on standard output.
#pragma once

#include <string>
#include <vector>

#include "Measure.h"

namespace quilvo_bench {

struct TableRow {
    std::string transport;  // "tcp" or "tls"
    std::string client;     // "quilvo" or "libcurl"
    RunResult result;
};

void printTable(const std::vector<TableRow> &rows);

}  // namespace quilvo_bench
