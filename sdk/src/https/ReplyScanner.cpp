#include "https/ReplyScanner.h"

#include <cstring>
#include <string_view>

#include "https/http/HeaderText.h"

namespace {

constexpr char kContentLength[] = "Content-Length:";
constexpr std::size_t kContentLengthSize = sizeof kContentLength - 1;

const char *findLineEnd(const char *buffer, std::size_t from, std::size_t received) {
    for (std::size_t i = from; i + 2 <= received; ++i) {
        if (buffer[i] == '\r' && buffer[i + 1] == '\n') return buffer + i;
    }
    return nullptr;
}

}  // namespace

bool TReplyScanner::complete(const char *buffer, std::size_t received) {
    if (m_contentLength < 0 && !m_headersDone) scanForContentLength(buffer, received);
    if (m_contentLength < 0) return false;
    if (m_bodyStart < 0) scanForHeaderEnd(buffer, received);
    return m_bodyStart >= 0 && static_cast<long long>(received) >= m_bodyStart + m_contentLength;
}

// Looks at each line after a "\r\n" (so never at the status line); a line
// that may still become "Content-Length:" is looked at again after the next
// read. The scan stops at the blank line: a body is not headers.
void TReplyScanner::scanForContentLength(const char *buffer, std::size_t received) {
    while (const char *lineEnd = findLineEnd(buffer, m_scanPos, received)) {
        const std::size_t lineStart = static_cast<std::size_t>(lineEnd - buffer) + 2;
        const std::size_t available = received - lineStart;
        const char *line = buffer + lineStart;
        if (available < 2) return;
        if (line[0] == '\r' && line[1] == '\n') {
            m_headersDone = true;
            return;
        }
        const std::size_t compared =
            available < kContentLengthSize ? available : kContentLengthSize;
        if (!http_text::startsWithNoCase(line, compared,
                                         std::string_view(kContentLength, compared))) {
            m_scanPos = lineStart;
            continue;
        }
        if (available < kContentLengthSize) return;
        const char *valueEnd = findLineEnd(buffer, lineStart + kContentLengthSize, received);
        if (valueEnd == nullptr) return;
        m_contentLength = http_text::readHeaderNumber(line + kContentLengthSize, valueEnd);
        if (m_contentLength < 0) m_contentLength = 0;
        return;
    }
}

void TReplyScanner::scanForHeaderEnd(const char *buffer, std::size_t received) {
    const long blankLine = http_text::findBlankLine(buffer, received, m_searchFrom);
    if (blankLine >= 0) {
        m_bodyStart = blankLine + 4;
        return;
    }
    m_searchFrom = received >= 3 ? received - 3 : 0;
}
