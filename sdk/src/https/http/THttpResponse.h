// An HTTP/1.1 reply decoded from the received bytes.
#pragma once

#include <cstddef>
#include <string>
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

    // What the status line says even when the code is outside the reply
    // table (429 is) and so never becomes the status code; 0 when unread.
    int statusLineCode() const { return m_statusLineCode; }
    // The Retry-After header's value of a reply with a header block; empty
    // when it has none.
    const std::string &retryAfter() const { return m_retryAfter; }

private:
    int parseHeaders(const char *text, int length);
    int takeChunkedBody(const char *body, std::size_t present);
    // Stores a recognised text header; framing headers are read apart.
    void storeHeader(std::string_view line);
    void readRetryAfter(const char *text, std::size_t headerEnd);

    int m_statusCode = 0;
    int m_statusLineCode = 0;
    std::string m_retryAfter;
};
