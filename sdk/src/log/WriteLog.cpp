/*
 * Turns a printf-style message into one line for the process-wide logger, in UTF-8 where the
 * conversion succeeds. Both entry points share writeFormatted and differ only in the threshold
 * they pass on.
 */
#include <cstdarg>
#include <cstdio>

#include "log/CQXLog.h"
#include "log/Log.h"
#include "text/AnsiUtf8.h"

// At 5, thresholds up to 4 are written.
std::atomic<int> g_logLevel{5};

TLogLevelPin::TLogLevelPin(int level) : m_wasPinned(qx_log::t_pinned), m_previous(qx_log::t_level) {
    qx_log::t_pinned = true;
    qx_log::t_level = level;
}

// Puts back what the constructor saved, so nested pins must end in reverse order.
TLogLevelPin::~TLogLevelPin() {
    qx_log::t_pinned = m_wasPinned;
    qx_log::t_level = m_previous;
}

namespace {

constexpr int kMessageBuffer = 20480;

int writeFormatted(int threshold, const char *tag, const char *format, va_list args) {
    char message[kMessageBuffer];
    if (std::vsnprintf(message, sizeof message, format, args) < 0) message[0] = '\0';

    CQXLog &log = processLog();
    char utf8[kMessageBuffer];
    // Without a positive result the line goes out in its original bytes rather than being lost.
    const bool converted = ansiToUtf8Direct(message, utf8, sizeof utf8) > 0;
    return log.writeLine(threshold, tag, converted ? utf8 : message);
}

}  // namespace

int writeLog(const char *tag, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int written = writeFormatted(kLogAlways, tag, format, args);
    va_end(args);
    return written;
}

int writeLogAt(int threshold, const char *tag, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int written = writeFormatted(threshold, tag, format, args);
    va_end(args);
    return written;
}
