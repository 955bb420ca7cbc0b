// An HTTP/1.1 request and its text form.
#pragma once

#include <cstddef>
#include <string>

#include "https/http/THttpMessage.h"

enum HTTP_METHOD {
    HTTP_METHOD_GET = 0,
    HTTP_METHOD_PUT = 1,
    HTTP_METHOD_DELETE = 2,
    HTTP_METHOD_POST = 3
};

class THttpRequest : public THttpMessage {
public:
    // Results of encode().
    static constexpr int kEncodeOk = 0;
    static constexpr int kEncodeNoMethod = -1;
    static constexpr int kEncodeNoUri = -2;
    static constexpr int kEncodeTooLong = -3;
    // The target or a header value holds CR, LF or NUL: sent, it would end
    // the line early and let the rest pass for headers of its own.
    static constexpr int kEncodeLineBreak = -4;

    void setMethod(HTTP_METHOD method);
    // Kept exactly as given (not trimmed).
    void setUri(const char *uri);

    // Asks the server to keep the connection ("Connection:keep-alive" in
    // place of "Connection:close").
    void setKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }

    int getMethod() const { return m_method; }
    const char *getUri() const { return m_uri.get(); }

    // Writes the request text and a zero byte into buffer (capacity bytes)
    // and stores the text's length. Returns kEncodeOk, or a negative result
    // with nothing written: no method, no URI, a line break in the target or
    // a header value, or the text plus its zero byte would not fit.
    int encode(char *buffer, int capacity, int &length) const;
    // The same into text, sized to the request; capacity counts the zero
    // byte as above, so both forms refuse the same requests.
    int encode(std::string &text, std::size_t capacity) const;

private:
    bool holdsLineBreak() const;

    int m_method = -1;
    bool m_keepAlive = false;
    std::unique_ptr<char[]> m_uri;
};
