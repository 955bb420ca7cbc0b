/*
 * Blocks SIGINT and SIGTERM when constructed, so wait() can take one of them synchronously through
 * sigwait, without a signal handler.
 */
#include "StopSignals.h"

#include <pthread.h>

namespace quilvo_sim {

StopSignals::StopSignals() {
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGINT);
    sigaddset(&m_set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
}

void StopSignals::wait() const {
    int received = 0;
    sigwait(&m_set, &received);
}

}  // namespace quilvo_sim
