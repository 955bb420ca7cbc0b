/*
 * Writes a request as text: request line, headers in a fixed order, an empty line, then the body.
 * The checks all come before the first byte is written, and the size is compared with the capacity
 * at the end. The buffer form of encode runs the string form and copies its result. Optional
 * headers appear when their setter stored a value; the agent, user agent and mobile number are not
 * written.
 */
#include "https/http/THttpRequest.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "https/http/ArgCheck.h"
#include "platform/LocalClock.h"
#include "text/Digits.h"

namespace {

// Room for the request line's words and every header but the target.
constexpr std::size_t kHeaderRoom = 512;

// The -1 a new request starts with falls to the default, which encode reports as kEncodeNoMethod.
const char *methodName(int method) {
    switch (method) {
        case HTTP_METHOD_GET:
            return "GET";
        case HTTP_METHOD_PUT:
            return "PUT";
        case HTTP_METHOD_DELETE:
            return "DELETE";
        case HTTP_METHOD_POST:
            return "POST";
        default:
            return nullptr;
    }
}

// English names whatever the host's locale, e.g. "Thu Nov 03 05:36:27 2016".
std::string dateText(const std::tm &t) {
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string text;
    text.reserve(32);
    // tm_wday counts from Sunday and tm_mon from January, both from 0; the remainders keep any
    // non-negative value inside the tables.
    text.append(kDays[t.tm_wday % 7]).append(" ").append(kMonths[t.tm_mon % 12]).append(" ");
    appendPadded(text, t.tm_mday, 2);
    text.append(" ");
    appendPadded(text, t.tm_hour, 2);
    text.append(":");
    appendPadded(text, t.tm_min, 2);
    text.append(":");
    appendPadded(text, t.tm_sec, 2);
    text.append(" ");
    // tm_year counts from 1900, so 116 is written as 2016.
    appendPadded(text, t.tm_year + 1900, 1);
    return text;
}

// The values are zero-terminated, so a NUL can only stand where one ends;
// CR and LF are what could break a line.
bool breaksLine(const char *value) {
    // Header values that were not set arrive here as nullptr, which strpbrk must not be given.
    return value != nullptr && std::strpbrk(value, "\r\n") != nullptr;
}

// value must not be null, so encode tests each optional field before it calls this.
void appendHeader(std::string &text, const char *name, const char *value) {
    text.append(name).append(":").append(value).append("\r\n");
}

}  // namespace

void THttpRequest::setMethod(HTTP_METHOD method) {
    // The condition's text is the assertion's message, spacing included.
    // clang-format off
    if (!QX_ARG_CHECK("THttpRequest::setMethod",
                      method == HTTP_METHOD_GET || method == HTTP_METHOD_PUT ||
                          method==HTTP_METHOD_DELETE|| method==HTTP_METHOD_POST)) {
        return;
    }
    // clang-format on
    m_method = method;
}

void THttpRequest::setUri(const char *uri) {
    const bool checked = QX_ARG_CHECK("THttpRequest::setUri", uri);
    m_uri.reset();
    if (!checked) return;
    const std::size_t length = std::strlen(uri);
    // The array starts out zeroed, so copying length bytes leaves the ending zero in place.
    m_uri = std::make_unique<char[]>(length + 1);
    std::memcpy(m_uri.get(), uri, length);
}

int THttpRequest::encode(char *buffer, int capacity, int &length) const {
    std::string text;
    // A null buffer or a capacity of 0 or less is answered first, so it gives kEncodeTooLong even
    // when the method or URI is missing too.
    const int result = buffer != nullptr && capacity > 0
                           ? encode(text, static_cast<std::size_t>(capacity))
                           : kEncodeTooLong;
    if (result != kEncodeOk) return result;
    // The string form has already made sure that size() + 1 fits; the extra byte is the string's
    // own zero. On failure neither buffer nor length is touched.
    std::memcpy(buffer, text.data(), text.size() + 1);
    length = static_cast<int>(text.size());
    return kEncodeOk;
}

int THttpRequest::encode(std::string &text, std::size_t capacity) const {
    const char *method = methodName(m_method);
    if (method == nullptr) return kEncodeNoMethod;
    if (m_uri == nullptr) return kEncodeNoUri;
    if (holdsLineBreak()) return kEncodeLineBreak;

    // The refusals above leave text as the caller passed it, whereas one for size empties it.
    text.clear();
    // This is an estimate to save reallocations; longer header values simply make the string grow.
    text.reserve(kHeaderRoom + std::strlen(m_uri.get()) +
                 (getData() != nullptr ? static_cast<std::size_t>(getDataLength()) : 0));
    text.append(method).append(" ").append(m_uri.get()).append(" HTTP/1.1\r\n");
    appendHeader(text, "Date", dateText(platform::localNow()).c_str());
    if (getAccept() != nullptr) appendHeader(text, "Accept", getAccept());
    if (getAuthorization() != nullptr) appendHeader(text, "Authorization", getAuthorization());
    if (getHost() != nullptr) appendHeader(text, "Host", getHost());
    appendHeader(text, "Connection", m_keepAlive ? "keep-alive" : "close");
    appendHeader(text, "Content-Type",
                 getContentType() != nullptr ? getContentType() : "text/plain");
    const bool hasBody = getData() != nullptr;
    // The header is sent without a body too, as 0. The test is on getData() because
    // getDataLength() is -1 until setData was called.
    appendHeader(text, "Content-Length", std::to_string(hasBody ? getDataLength() : 0).c_str());
    text.append("\r\n");
    if (hasBody) text.append(getData(), static_cast<std::size_t>(getDataLength()));

    // The zero byte counts: with a capacity of 100, a text of 99 bytes passes and one of 100 is
    // refused.
    if (text.size() + 1 > capacity) {
        text.clear();
        return kEncodeTooLong;
    }
    return kEncodeOk;
}

bool THttpRequest::holdsLineBreak() const {
    // These are the caller's values that encode puts on lines. A header added there must be added
    // here as well; the body may hold line breaks and is left out.
    const char *const values[] = {m_uri.get(), getAccept(), getAuthorization(), getHost(),
                                  getContentType()};
    for (const char *value : values) {
        if (breaksLine(value)) return true;
    }
    return false;
}
