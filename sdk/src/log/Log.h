// The one entry point through which every subsystem logs.
#pragma once

#include <climits>

// A message of threshold n is written only when g_logLevel is greater than n.
extern int g_logLevel;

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
        if ((threshold) == kLogAlways || g_logLevel > (threshold)) { \
            writeLogAt((threshold), (tag), __VA_ARGS__);             \
        }                                                            \
    } while (0)
