// Decides, from the bytes received so far, whether a reply is complete.
// Pure: the connection client feeds it, tests feed it fragments.
#pragma once

#include <cstddef>

class TReplyScanner {
public:
    // buffer holds every byte received so far (received of them); call after
    // each read. True once the header block and Content-Length body bytes
    // have arrived. A reply without Content-Length is never complete here:
    // it ends when the server closes.
    bool complete(const char *buffer, std::size_t received);

    // -1 until a Content-Length header was read.
    long long contentLength() const { return m_contentLength; }

private:
    void scanForContentLength(const char *buffer, std::size_t received);
    void scanForHeaderEnd(const char *buffer, std::size_t received);

    long long m_contentLength = -1;
    bool m_headersDone = false;  // the Content-Length scan reached the blank line
    std::size_t m_scanPos = 0;   // where the next "\r\n" is looked for
    std::size_t m_searchFrom = 0;
    long long m_bodyStart = -1;
};
