// The request body of an operation. It grows with what is written, up to the
// request text limit: a body that could never be sent is refused whole.
#pragma once

#include <cstddef>
#include <string>

class XmlBody {
public:
    // The serialised request holds at most this many bytes with its zero byte.
    static constexpr std::size_t kRequestTextLimit = 524288;

    // Markup of our own, copied as it stands.
    XmlBody &raw(const char *text);
    // A caller's text: the five XML special characters become entity
    // references, every other byte is copied unchanged.
    XmlBody &escaped(const char *text);
    // A caller's text in UTF-8, escaped; where it converts to nothing (an
    // empty text) the caller's bytes.
    XmlBody &converted(const char *hostText);
    // An integer as printf's "%d" writes it.
    XmlBody &number(int value);

    // <name>escaped text</name>; the optional forms write nothing for null.
    XmlBody &element(const char *name, const char *text);
    XmlBody &optionalElement(const char *name, const char *text);
    XmlBody &convertedElement(const char *name, const char *hostText);
    XmlBody &optionalConvertedElement(const char *name, const char *hostText);
    // ` name="escaped value"`, for a start tag being written.
    XmlBody &attribute(const char *name, const char *value);

    // True when the body grew past the limit; it then must not be sent.
    bool overflowed() const { return m_overflowed; }
    const char *text() const { return m_text.c_str(); }
    int length() const { return static_cast<int>(m_text.size()); }

private:
    void append(const char *bytes, std::size_t n);

    std::string m_text;
    bool m_overflowed = false;
};
