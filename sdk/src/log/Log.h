// The one entry point through which every subsystem logs.
#pragma once

#include <atomic>
#include <climits>

// The process-wide log level. A message of threshold n is written only when
// the level in effect (logLevel()) is greater than n.
extern std::atomic<int> g_logLevel;

// An operation logs at the level it started with: while a TLogLevelPin
// lives on a thread, that thread's lines use the pinned level.
class TLogLevelPin {
public:
    explicit TLogLevelPin(int level);
    ~TLogLevelPin();
    TLogLevelPin(const TLogLevelPin &) = delete;
    TLogLevelPin &operator=(const TLogLevelPin &) = delete;

private:
    bool m_wasPinned;
    int m_previous;
};

namespace qx_log {
inline thread_local bool t_pinned = false;
inline thread_local int t_level = 0;
}  // namespace qx_log

// The level in effect on the calling thread.
inline int logLevel() {
    return qx_log::t_pinned ? qx_log::t_level : g_logLevel.load(std::memory_order_relaxed);
}

// The threshold of the lines that are written at every level.
inline constexpr int kLogAlways = INT_MIN;

inline constexpr const char *kTagApi = "QuilvoRestClient";
inline constexpr const char *kTagRest = "RestClient";

// Formats the message (at most 20479 bytes), converts it from the host code
// page to UTF-8 where it can and appends it as one line to the log file.
// Returns 1 when written, 0 when the file could not be opened.
int writeLog(const char *tag, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The same for a line of that threshold, which a host's log function is told.
int writeLogAt(int threshold, const char *tag, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Callers filter by threshold; writeLog itself never looks at the level.
#define QX_LOG(threshold, tag, ...)                                  \
    do {                                                             \
        if ((threshold) == kLogAlways || logLevel() > (threshold)) { \
            writeLogAt((threshold), (tag), __VA_ARGS__);             \
        }                                                            \
    } while (0)
