// An HTTP/1.1 reply decoded from the received bytes.
#pragma once

#include <cstddef>
#include <string_view>

#include "https/http/THttpMessage.h"

class THttpResponse : public THttpMessage {
public:
    // Results of decode(); on any failure the status code keeps its value.
    static constexpr int kDecodeOk = 0;
    static constexpr int kDecodeNoText = -1;
    static constexpr int kDecodeUnknownStatus = -3;
    static constexpr int kDecodeNoBlankLine = -5;
    static constexpr int kDecodeBadHeaders = -6;
    // A chunked body that is malformed, cut short or past the cap.
    static constexpr int kDecodeBadBody = -7;

    // text holds length bytes (a zero byte should follow them; no byte past
    // length is read either way). Header lines may end in CR LF or a bare
    // LF. A chunked body is decoded (chunked wins over Content-Length).
    int decode(const char *text, int length);

    // 0 until a reply was decoded.
    int getStatusCode() const { return m_statusCode; }
    void setStatusCode(int code) { m_statusCode = code; }

private:
    int parseHeaders(const char *text, int length);
    int takeChunkedBody(const char *body, std::size_t present);
    // Stores a recognised text header; framing headers are read apart.
    void storeHeader(std::string_view line);

    int m_statusCode = 0;
};
