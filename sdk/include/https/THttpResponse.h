// An HTTP/1.1 reply decoded from the received bytes.
#pragma once

#include <cstddef>

#include "https/THttpMessage.h"

class THttpResponse : public THttpMessage {
public:
    // Results of decode(); on any failure the status code keeps its value.
    static constexpr int kDecodeOk = 0;
    static constexpr int kDecodeNoText = -1;
    static constexpr int kDecodeUnknownStatus = -3;
    static constexpr int kDecodeNoBlankLine = -5;
    static constexpr int kDecodeBadHeaders = -6;

    // text holds length bytes (a zero byte should follow them; no byte past
    // length is read either way).
    int decode(const char *text, int length);

    // 0 until a reply was decoded.
    int getStatusCode() const { return m_statusCode; }
    void setStatusCode(int code) { m_statusCode = code; }

private:
    bool parseHeaders(const char *text, int length);
    // Stores a recognised header line; a Content-Length value goes to
    // contentLength (which is left alone for any other line).
    void storeHeader(const char *line, std::size_t n, long long &contentLength);

    int m_statusCode = 0;
};
