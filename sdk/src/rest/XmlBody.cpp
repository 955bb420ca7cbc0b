/*
 * Builds a request body by chained writes that all end in append, where the size limit is
 * enforced. Names and markup go in raw, while texts pass through escaping, after conversion to
 * UTF-8 where asked. Writers report no error, so overflowed() has to be checked once the body is
 * complete.
 */
#include "rest/XmlBody.h"

#include <cstdio>
#include <cstring>

#include "text/HostText.h"

namespace {

const char *entityFor(char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&apos;";
        default:
            return nullptr;
    }
}

}  // namespace

void XmlBody::append(const char *bytes, std::size_t n) {
    // One byte is kept for the terminator: with 524280 bytes held, 7 more fit and 8 do not. The
    // flag sticks, so a shorter later piece cannot slip in after a dropped one.
    if (m_overflowed || m_text.size() + n > kRequestTextLimit - 1) {
        m_overflowed = true;
        return;
    }
    m_text.append(bytes, n);
}

XmlBody &XmlBody::raw(const char *text) {
    append(text, std::strlen(text));
    return *this;
}

XmlBody &XmlBody::escaped(const char *text) {
    // In a double-byte code page the trail byte is never one of the five, so
    // a byte-wise scan is safe.
    const char *run = text;
    // Plain runs are copied in one piece between special characters: R&D is written as R, the
    // ampersand's entity, then D from the final run.
    for (const char *p = text; *p != '\0'; ++p) {
        if (const char *entity = entityFor(*p)) {
            append(run, static_cast<std::size_t>(p - run));
            raw(entity);
            run = p + 1;
        }
    }
    return raw(run);
}

XmlBody &XmlBody::converted(const char *hostText) {
    const std::string utf8 = utf8FromHost(hostText);
    return escaped(utf8.empty() ? hostText : utf8.c_str());
}

XmlBody &XmlBody::number(int value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    return raw(digits);
}

XmlBody &XmlBody::element(const char *name, const char *text) {
    return raw("<").raw(name).raw(">").escaped(text).raw("</").raw(name).raw(">");
}

XmlBody &XmlBody::optionalElement(const char *name, const char *text) {
    return text != nullptr ? element(name, text) : *this;
}

XmlBody &XmlBody::convertedElement(const char *name, const char *hostText) {
    return raw("<").raw(name).raw(">").converted(hostText).raw("</").raw(name).raw(">");
}

XmlBody &XmlBody::optionalConvertedElement(const char *name, const char *hostText) {
    return hostText != nullptr ? convertedElement(name, hostText) : *this;
}

XmlBody &XmlBody::attribute(const char *name, const char *value) {
    return raw(" ").raw(name).raw("=\"").escaped(value).raw("\"");
}
