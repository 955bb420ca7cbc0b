/*
 * Bounds a series of socket waits by one end time on the steady clock, set by start(), so changes
 * to the system's date do not matter.
 */
#include "https/Deadline.h"

#include <chrono>
#include <climits>

#include "platform/Socket.h"

namespace {

long long steadyNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void TDeadline::start(int timeoutMs) {
    m_timeoutMs = timeoutMs;
    m_endMs = steadyNowMs() + timeoutMs;
    m_timedOut = false;
}

bool TDeadline::waitFor(int socket, short events, short *revents) {
    for (;;) {
        int waitMs = -1;
        if (m_timeoutMs > 0) {
            const long long left = m_endMs - steadyNowMs();
            if (left <= 0) {
                m_timedOut = true;
                return false;
            }
            waitMs = left > INT_MAX ? INT_MAX : static_cast<int>(left);
        }
        // Any other result goes round again with the time left recomputed: of 5000 ms, 2000 remain
        // after 3000. A bound of 0 waits with -1, without limit.
        if (platform::waitSocket(socket, events, waitMs, revents) == 1) return true;
    }
}

std::string TDeadline::timedOutText() const {
    return "timed out after " + std::to_string(m_timeoutMs) + " ms";
}
