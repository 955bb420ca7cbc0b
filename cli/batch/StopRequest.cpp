/*
 * Turns SIGINT and SIGTERM into a flag by waiting for them on a watcher thread, which the
 * destructor ends and joins.
 */
#include "StopRequest.h"

#include <pthread.h>

#include <iostream>

namespace quilvo_cli {

StopRequest::StopRequest() {
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGINT);
    sigaddset(&m_set, SIGTERM);
    // Set before the watcher starts, because new threads inherit the mask.
    pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
    m_watcher = std::thread([this] { watch(); });
}

StopRequest::~StopRequest() {
    m_done = true;
    m_watcher.join();
}

// Wakes every 100 ms to see whether the batch is over.
void StopRequest::watch() {
    const timespec wake{0, 100 * 1000 * 1000};
    while (!m_done) {
        if (sigtimedwait(&m_set, nullptr, &wake) < 0) continue;
        // exchange() keeps the message to the first request; later signals are swallowed.
        if (!m_requested.exchange(true)) {
            std::cerr << "\nquilvo: stopping after the calls in flight; the journal stays complete"
                      << std::endl;
        }
    }
}

}  // namespace quilvo_cli
