// SIGINT and SIGTERM for a foreground run: blocked before any thread starts,
// so that only the waiting thread ever sees them.
#pragma once

#include <csignal>

namespace quilvo_sim {

class StopSignals {
public:
    StopSignals();  // blocks them in the calling thread and the threads it starts
    void wait() const;

private:
    sigset_t m_set;
};

}  // namespace quilvo_sim
