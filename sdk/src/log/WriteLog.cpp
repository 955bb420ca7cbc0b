#include <cstdarg>
#include <cstdio>

#include "log/CQXLog.h"
#include "log/Log.h"
#include "text/AnsiUtf8.h"

std::atomic<int> g_logLevel{5};

TLogLevelPin::TLogLevelPin(int level) : m_wasPinned(qx_log::t_pinned), m_previous(qx_log::t_level) {
    qx_log::t_pinned = true;
    qx_log::t_level = level;
}

TLogLevelPin::~TLogLevelPin() {
    qx_log::t_pinned = m_wasPinned;
    qx_log::t_level = m_previous;
}

namespace {

constexpr int kMessageBuffer = 20480;

}  // namespace

int writeLog(const char *tag, const char *format, ...) {
    char message[kMessageBuffer];
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(message, sizeof message, format, args) < 0) message[0] = '\0';
    va_end(args);

    CQXLog &log = processLog();
    char utf8[kMessageBuffer];
    const bool converted = ansiToUtf8Direct(message, utf8, sizeof utf8) > 0;
    return log.writeLine(tag, converted ? utf8 : message);
}
