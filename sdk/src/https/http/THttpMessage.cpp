/*
 * Keeps the message's own copies of its header values and body. Each text setter does the null
 * check and hands the outcome to storeTrimmed, which drops the old copy before it makes and trims
 * the new one. The body is copied by count and left untrimmed, so it may hold zero bytes.
 */
#include "https/http/THttpMessage.h"

#include <cstring>

#include "https/http/ArgCheck.h"

namespace {

std::unique_ptr<char[]> copyBytes(const char *data, std::size_t length) {
    // make_unique fills the array with zeros, so the extra byte already ends the text.
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), data, length);
    return copy;
}

// checked is the result of the null check, made by the caller so that the
// report names the caller's parameter.
void storeTrimmed(std::unique_ptr<char[]> &field, const char *text, bool checked) {
    // The old copy is freed before text is read, so text must not point into the same field.
    field.reset();
    if (!checked) return;
    field = copyBytes(text, std::strlen(text));
    trim(field.get());
}

}  // namespace

char *trim(char *text) {
    if (text == nullptr) return text;
    auto blank = [](char c) {
        const unsigned char byte = static_cast<unsigned char>(c);
        return byte >= 1 && byte <= 32;
    };
    std::size_t length = std::strlen(text);
    while (length > 0 && blank(text[length - 1])) --length;
    // Cutting the end first also settles text made only of blanks: the zero lands at index 0 and
    // stops the next loop, since blank() is false for zero.
    text[length] = '\0';
    std::size_t start = 0;
    while (blank(text[start])) ++start;
    // The ranges overlap, so memcpy would not do. For "  ab " length is 4 and start is 2, and
    // three bytes move: "ab" and the zero.
    std::memmove(text, text + start, length - start + 1);
    return text;
}

void THttpMessage::setContentType(const char *contentType) {
    storeTrimmed(m_contentType, contentType,
                 QX_ARG_CHECK("THttpMessage::setContentType", contentType));
}

void THttpMessage::setAgent(const char *strAgentData) {
    storeTrimmed(m_agent, strAgentData, QX_ARG_CHECK("THttpMessage::setAgent", strAgentData));
}

void THttpMessage::setUserAgent(const char *strUserAgentData) {
    storeTrimmed(m_userAgent, strUserAgentData,
                 QX_ARG_CHECK("THttpMessage::setUserAgent", strUserAgentData));
}

void THttpMessage::setHost(const char *strHost) {
    storeTrimmed(m_host, strHost, QX_ARG_CHECK("THttpMessage::setHost", strHost));
}

void THttpMessage::setAuthorization(const char *strAuthorizaionData) {
    storeTrimmed(m_authorization, strAuthorizaionData,
                 QX_ARG_CHECK("THttpMessage::setAuthorization", strAuthorizaionData));
}

void THttpMessage::setMobileNum(const char *strMobileNumData) {
    storeTrimmed(m_mobileNum, strMobileNumData,
                 QX_ARG_CHECK("THttpMessage::setMobileNum", strMobileNumData));
}

void THttpMessage::setAccept(const char *strAccept) {
    storeTrimmed(m_accept, strAccept, QX_ARG_CHECK("THttpMessage::setAccept", strAccept));
}

void THttpMessage::setData(const char *data, int length) {
    const bool checked = QX_ARG_CHECK("THttpMessage::setData", data);
    m_data.reset();
    if (!checked) return;
    if (length == -1) length = static_cast<int>(std::strlen(data));
    m_dataLength = length;
    // The length is stored before this return, so an empty body reads as length 0 with getData()
    // still nullptr.
    if (length <= 0) return;
    m_data = copyBytes(data, static_cast<std::size_t>(length));
}
