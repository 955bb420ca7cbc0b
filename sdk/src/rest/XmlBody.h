// The request body of an operation, composed in a fixed 1024-byte text.
#pragma once

#include <cstddef>

class XmlBody {
public:
    static constexpr std::size_t kCapacity = 1024;

    // Markup of our own, copied as it stands.
    XmlBody &raw(const char *text);
    // A caller's text: the five XML special characters become entity
    // references, every other byte is copied unchanged.
    XmlBody &escaped(const char *text);
    // An integer as printf's "%d" writes it.
    XmlBody &number(int value);

    // True when some piece did not fit; the text then must not be sent.
    bool overflowed() const { return m_overflowed; }
    const char *text() const { return m_text; }
    int length() const { return static_cast<int>(m_length); }

private:
    void append(const char *bytes, std::size_t n);

    char m_text[kCapacity] = {};
    std::size_t m_length = 0;
    bool m_overflowed = false;
};
