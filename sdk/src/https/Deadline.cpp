#include "https/Deadline.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <climits>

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
        pollfd entry{socket, events, 0};
        const int ready = ::poll(&entry, 1, waitMs);
        if (revents != nullptr) *revents = ready > 0 ? entry.revents : POLLERR;
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
    }
}

std::string TDeadline::timedOutText() const {
    return "timed out after " + std::to_string(m_timeoutMs) + " ms";
}
