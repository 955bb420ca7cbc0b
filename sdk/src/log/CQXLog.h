// The rolling log file: QuilvoRestSDK_<n>.log in the current directory, or
// in the folder the host chose; or, while the host asks for it, its own
// function in place of the file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "QuilvoRestSDK.h"

// The host's function that takes every line in place of the file, called
// with the host's convention.
using LogSink = QuilvoLogCallback;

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
    // and counted under the logger's lock. With a sink set, the sink gets
    // the threshold, the tag and the text as the file would hold it.
    int writeLine(const char *tag, const char *text);
    int writeLine(int threshold, const char *tag, const char *text);
    // The current local time as "%Y-%m-%d %H:%M:%S" in a 128-byte buffer.
    static void formatTime(char *buffer);

    // The folder of the next file (empty: the working directory). A new
    // folder closes the open file and numbers its files from 1; the same
    // folder again changes nothing.
    void setFolder(const std::filesystem::path &folder);
    // A null sink restores the file. Once this returns, the previous sink is
    // not running and is never called again.
    void setSink(LogSink sink, void *user);

    int fileIndex() const { return m_fileIndex; }
    int fileBytes() const { return m_fileBytes; }

private:
    bool openNextFile();
    int writeLocked(int threshold, const char *tag, const char *text);

    std::mutex m_mutex;
    char m_name[256];
    std::FILE *m_file;
    int m_fileIndex;
    int m_fileBytes;
    std::filesystem::path m_folder;
    LogSink m_sink = nullptr;
    void *m_sinkUser = nullptr;
};

// The current local time formatted by a strftime pattern.
void formatNow(const char *pattern, char *buffer, std::size_t size);

// The process-wide logger, created by the first writeLog and never destroyed.
extern CQXLog *g_log;
// g_log, created on the first call from whichever thread makes it.
CQXLog &processLog();

// True on a thread that is inside the host's log function: the library must
// not be entered from there.
bool insideLogSink();
