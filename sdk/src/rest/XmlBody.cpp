#include "rest/XmlBody.h"

#include <cstdio>
#include <cstring>

namespace {

const char *entityFor(char c) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&apos;";
        default: return nullptr;
    }
}

}  // namespace

void XmlBody::append(const char *bytes, std::size_t n) {
    if (m_overflowed || m_length + n > kCapacity - 1) {
        m_overflowed = true;
        return;
    }
    std::memcpy(m_text + m_length, bytes, n);
    m_length += n;
    m_text[m_length] = '\0';
}

XmlBody &XmlBody::raw(const char *text) {
    append(text, std::strlen(text));
    return *this;
}

XmlBody &XmlBody::escaped(const char *text) {
    // In a double-byte code page the trail byte is never one of the five, so
    // a byte-wise scan is safe.
    const char *run = text;
    for (const char *p = text; *p != '\0'; ++p) {
        if (const char *entity = entityFor(*p)) {
            append(run, static_cast<std::size_t>(p - run));
            raw(entity);
            run = p + 1;
        }
    }
    return raw(run);
}

XmlBody &XmlBody::number(int value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    return raw(digits);
}
