#include "log/CQXLog.h"

#include <cstring>

#include "QuilvoRestSDK.h"
#include "log/Log.h"
#include "log/LogFolder.h"
#include "platform/FilePath.h"
#include "platform/LocalClock.h"
#include "text/FixedText.h"

CQXLog *g_log = nullptr;

namespace {

constexpr std::size_t kTimeBuffer = 128;
constexpr std::size_t kMaxTag = 256;
// Time, tag text, message, CR LF and terminator.
char g_lineBuffer[kTimeBuffer + kMaxTag + 4 + CQXLog::kMaxText + 3];

// One flag per thread, so a sink running on one thread does not make other threads look as if they
// were inside it.
thread_local bool t_insideSink = false;

class SinkCall {
public:
    SinkCall() { t_insideSink = true; }
    // Clearing in the destructor also covers a sink that leaves by an exception.
    ~SinkCall() { t_insideSink = false; }
    SinkCall(const SinkCall &) = delete;
    SinkCall &operator=(const SinkCall &) = delete;
};

}  // namespace

void formatNow(const char *pattern, char *buffer, std::size_t size) {
    std::tm now = platform::localNow();
    // strftime returns 0 when the text does not fit and leaves the buffer's contents undefined, so
    // it is made an empty string.
    if (std::strftime(buffer, size, pattern, &now) == 0 && size > 0) buffer[0] = '\0';
}

CQXLog::CQXLog(const char *name) : m_file(nullptr), m_fileIndex(0), m_fileBytes(0) {
    copyField(m_name, name);
}

CQXLog::~CQXLog() {
    if (m_file != nullptr) std::fclose(m_file);
}

void CQXLog::formatTime(char *buffer) { formatNow("%Y-%m-%d %H:%M:%S", buffer, kTimeBuffer); }

bool CQXLog::openNextFile() {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    ++m_fileIndex;
    m_file = platform::openFile(logFilePath(m_folder, m_fileIndex), "wb");
    if (m_file == nullptr) {
        std::fputs("open file error ", stdout);
        std::fflush(stdout);
        return false;
    }
    m_fileBytes = 0;
    return true;
}

CQXLog &processLog() {
    static std::once_flag created;
    // Threads that call at the same time wait for one creation. The object is not deleted here, so
    // it can still be used while the process shuts down.
    std::call_once(created, [] { g_log = new CQXLog(""); });
    return *g_log;
}

// A thread inside the sink already holds the logger's mutex, and a std::mutex must not be locked
// twice by one thread. Code that a sink may reach can ask here before it logs.
bool insideLogSink() { return t_insideSink; }

int CQXLog::writeLine(const char *tag, const char *text) {
    return writeLine(kLogAlways, tag, text);
}

int CQXLog::writeLine(int threshold, const char *tag, const char *text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return writeLocked(threshold, tag, text);
}

void CQXLog::setFolder(const std::filesystem::path &folder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (folder == m_folder) return;
    m_folder = folder;
    if (m_file != nullptr) std::fclose(m_file);
    m_file = nullptr;
    m_fileIndex = 0;
}

void CQXLog::setSink(LogSink sink, void *user) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sink = sink;
    m_sinkUser = user;
}

// The sink runs under the logger's lock: it gets one line at a time, and
// setSink waits for a call in progress.
int CQXLog::writeLocked(int threshold, const char *tag, const char *text) {
    if (text == nullptr) text = "";
    const int message = static_cast<int>(strnlen(text, kMaxText));
    if (m_sink != nullptr) {
        const std::string line(text, static_cast<std::size_t>(message));
        // The object needs a name: an unnamed one would be destroyed before the sink is called.
        SinkCall inside;
        m_sink(threshold == kLogAlways ? QUILVO_LOG_ALWAYS : threshold, tag ? tag : "",
               line.c_str(), m_sinkUser);
        return 1;
    }
    // The size is tested before the write, so a file can pass the limit by its last line.
    if (m_file == nullptr || m_fileBytes > kMaxFileBytes) {
        if (!openNextFile()) return 0;
    }
    char timeText[kTimeBuffer];
    formatTime(timeText);
    char tagText[kMaxTag + 4];
    // Tags of up to 255 bytes fit whole; a longer one is cut and loses its closing bracket.
    std::snprintf(tagText, sizeof tagText, " [%s] ", tag ? tag : "");
    // g_lineBuffer has room for the longest time, tag and message together, so length is what was
    // really stored and fwrite stays inside the buffer.
    int length = std::snprintf(g_lineBuffer, sizeof g_lineBuffer, "%s%s%.*s\r\n", timeText, tagText,
                               message, text);
    if (length < 0) return 0;
    std::fwrite(g_lineBuffer, 1, static_cast<std::size_t>(length), m_file);
    std::fflush(m_file);
    m_fileBytes += length;
    return 1;
}
