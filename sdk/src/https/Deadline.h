// The one time bound of an exchange, from the first connect to the last byte.
#pragma once

#include <string>

class TDeadline {
public:
    // Starts the bound now; 0 means none.
    void start(int timeoutMs);

    // Waits until the socket is ready for events (platform::kReadable,
    // kWritable); false once the time is up
    // (timedOut() then says so). Errors and hang-ups count as ready: the call
    // that follows reports them. revents, when given, receives what the wait
    // saw (platform::kReadable, kWritable, kFailed).
    bool waitFor(int socket, short events, short *revents = nullptr);

    bool timedOut() const { return m_timedOut; }
    // "timed out after N ms"
    std::string timedOutText() const;

private:
    int m_timeoutMs = 0;
    long long m_endMs = 0;  // on the steady clock
    bool m_timedOut = false;
};
