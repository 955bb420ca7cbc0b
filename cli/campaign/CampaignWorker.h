// One worker of a campaign: `concurrency` threads send the rows that one
// database thread claims for them, and that thread records their outcomes
// in groups. When the database goes away the worker stops claiming, sends
// nothing more, keeps every outcome of a call made and writes them once it
// is back; past a bound it gives up and prints them.
#pragma once

#include <string>

#include "CampaignQueue.h"
#include "batch/StopRequest.h"

namespace quilvo_cli {

struct WorkerOptions {
    int concurrency = 4;
    // Rows claimed at a time; 0: four per sender. A commit costs the
    // database a flush of its log, so a group of one sender's worth would
    // leave the senders waiting on it.
    int group = 0;
    int databaseWaitSeconds = 60;  // how long the database may stay away
    QueueOptions queue;
};

struct WorkerSummary {
    std::string worker;
    long long accepted = 0, failed = 0, unknown = 0;
    long long returned = 0;    // claimed, then given back unsent (a stop, the database away)
    long long unwritten = 0;   // outcomes the database never took (printed)
    long roundTrips = 0;
    double seconds = 0;
    bool gaveUp = false;  // the database stayed away past the bound
    bool stopped = false;
    long long sent() const { return accepted + failed + unknown; }
};

// False, with why, when the worker could not start at all.
bool runWorker(const std::string &conninfo, long long campaign, const WorkerOptions &options,
               StopRequest &stop, WorkerSummary &summary, std::string &why);

// hostname:pid:start, unique among the workers of every machine.
std::string workerId();

}  // namespace quilvo_cli
