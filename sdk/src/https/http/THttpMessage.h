// The header values and body shared by an HTTP request and an HTTP reply.
#pragma once

#include <memory>

// The copy is owned by the message; every setter replaces the previous copy.
// Getters return nullptr when the field was never set (or set from null).
class THttpMessage {
public:
    THttpMessage() = default;
    THttpMessage(const THttpMessage &) = delete;
    THttpMessage &operator=(const THttpMessage &) = delete;

    // Each copies the text and trims the copy with trim(). A null argument is
    // a programming error: a debug build stops naming the parameter, a release
    // build logs it and the field stays none.
    void setContentType(const char *contentType);
    void setAgent(const char *strAgentData);
    void setUserAgent(const char *strUserAgentData);
    void setHost(const char *strHost);
    void setAuthorization(const char *strAuthorizaionData);
    void setMobileNum(const char *strMobileNumData);
    void setAccept(const char *strAccept);

    // Copies length bytes (zero bytes included) and adds a zero byte; -1
    // takes the zero-terminated length. A length of 0 or less leaves no body.
    void setData(const char *data, int length);

    const char *getContentType() const { return m_contentType.get(); }
    const char *getAgent() const { return m_agent.get(); }
    const char *getUserAgent() const { return m_userAgent.get(); }
    const char *getHost() const { return m_host.get(); }
    const char *getAuthorization() const { return m_authorization.get(); }
    const char *getMobileNum() const { return m_mobileNum.get(); }
    const char *getAccept() const { return m_accept.get(); }
    // The body, always zero-terminated, or nullptr.
    const char *getData() const { return m_data.get(); }
    // -1 until setData was called.
    int getDataLength() const { return m_dataLength; }

protected:
    ~THttpMessage() = default;

private:
    std::unique_ptr<char[]> m_contentType;
    std::unique_ptr<char[]> m_data;
    std::unique_ptr<char[]> m_agent;
    std::unique_ptr<char[]> m_userAgent;
    std::unique_ptr<char[]> m_host;
    std::unique_ptr<char[]> m_authorization;
    std::unique_ptr<char[]> m_mobileNum;
    std::unique_ptr<char[]> m_accept;
    int m_dataLength = -1;
};

// The phrase of an accepted status code, or nullptr for a code the platform
// never sends (which makes a reply undecodable).
const char *getReasonPhrase(int code);
// A static sentence naming the accepted status code and its phrase, or nullptr.
const char *getStatusErrorText(int code);

// Removes, in place, leading and trailing bytes 1 to 32; returns text.
char *trim(char *text);
