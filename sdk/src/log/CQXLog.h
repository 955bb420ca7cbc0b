// The rolling log file: QuilvoRestSDK_<n>.log in the current directory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <mutex>

class CQXLog {
public:
    static constexpr int kMaxFileBytes = 52428800;
    static constexpr std::size_t kMaxText = 20479;

    explicit CQXLog(const char *name);
    virtual ~CQXLog();
    CQXLog(const CQXLog &) = delete;
    CQXLog &operator=(const CQXLog &) = delete;

    // One line: local time, " [tag] ", text, CR LF. Returns 1 when written.
    // Lines from several threads never interleave: each is composed, written
    // and counted under the logger's lock.
    int writeLine(const char *tag, const char *text);
    // The current local time as "%Y-%m-%d %H:%M:%S" in a 128-byte buffer.
    static void formatTime(char *buffer);

    int fileIndex() const { return m_fileIndex; }
    int fileBytes() const { return m_fileBytes; }

private:
    bool openNextFile();
    int writeLocked(const char *tag, const char *text);

    std::mutex m_mutex;
    char m_name[256];
    std::FILE *m_file;
    int m_fileIndex;
    int m_fileBytes;
};

// The current local time formatted by a strftime pattern.
void formatNow(const char *pattern, char *buffer, std::size_t size);

// The process-wide logger, created by the first writeLog and never destroyed.
extern CQXLog *g_log;
// g_log, created on the first call from whichever thread makes it.
CQXLog &processLog();
