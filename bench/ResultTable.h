// The figures of a run: per row and client the medians over the rounds,
// and the library's ratios to libcurl, round by round and their median.
#pragma once

#include <string>
#include <vector>

#include "Measure.h"
#include "Target.h"

namespace quilvo_bench {

struct Comparison {
    Mode mode;
    std::vector<RunResult> quilvo;  // one per round
    std::vector<RunResult> curl;
    std::vector<RunResult> floor;  // the bare OpenSSL and sockets client
};

void printComparisons(const std::vector<Comparison> &rows, bool heapCounted);

// One extra line: the library's rounds of one row against libcurl's of
// another (resumed TLS against libcurl's fresh handle).
void printVersus(const std::string &label, const std::vector<RunResult> &quilvo,
                 const std::vector<RunResult> &curl);

struct Scaling {
    std::string name;
    int threads = 1;
    std::vector<RunResult> one;        // one thread, per round
    std::vector<RunResult> many;       // `threads` threads, per round
    std::vector<RunResult> floorMany;  // the floor from `threads` threads
};

// Per row, the library's CPU per call over the floor's (median of the
// rounds' ratios) against the row's target, one line each.
void printFloorSummary(const std::vector<Comparison> &rows);

void printScaling(const std::vector<Scaling> &rows);

bool anyFailure(const std::vector<RunResult> &runs);

}  // namespace quilvo_bench
