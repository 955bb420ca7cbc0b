#include "text/SecretBlanking.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "text/AnsiUtf8.h"

namespace {

constexpr const char *kSecretElements[] = {"verifyCode", "subToken", "voipPwd", "token"};

// Tags are found the way the reply's parser reads them, or the blanking
// would miss a secret that the reply walk takes: names in any case (the walk
// compares them so), white space after the "<", any byte that cannot
// continue a name ending it.
bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool endsName(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return !(std::isalnum(u) || c == ':' || c == '_' || c == '-' || c == '.' || u >= 0x80);
}

// Where the name of the tag whose "<" is at lt ends, when it is `name` (an
// end tag's when endTag); npos otherwise.
std::size_t tagNameEnd(const std::string &text, std::size_t lt, const std::string &name,
                       bool endTag) {
    std::size_t at = lt + 1;
    while (at < text.size() && isXmlSpace(text[at])) ++at;
    if (endTag) {
        if (at >= text.size() || text[at] != '/') return std::string::npos;
        ++at;
    }
    if (text.size() - at < name.size() ||
        strncasecmp(text.c_str() + at, name.c_str(), name.size()) != 0) {
        return std::string::npos;
    }
    at += name.size();
    if (at < text.size() && !endsName(text[at])) return std::string::npos;
    return at;
}

// The ">" that ends a tag, passing over quoted attribute values; npos when
// the tag is one a simple reading cannot be sure of: unterminated, a quoted
// value holding "<" or ">", a "<" before its end.
std::size_t tagEnd(const std::string &text, std::size_t from) {
    char quote = 0;
    for (std::size_t at = from; at < text.size(); ++at) {
        const char c = text[at];
        if (quote != 0) {
            if (c == quote) quote = 0;
            if (c == '<' || c == '>') return std::string::npos;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return at;
        } else if (c == '<') {
            return std::string::npos;
        }
    }
    return std::string::npos;
}

std::size_t findTag(const std::string &text, const std::string &name, bool endTag, std::size_t from,
                    std::size_t &nameEnd) {
    for (std::size_t lt = text.find('<', from); lt != std::string::npos;
         lt = text.find('<', lt + 1)) {
        nameEnd = tagNameEnd(text, lt, name, endTag);
        if (nameEnd != std::string::npos) return lt;
    }
    return std::string::npos;
}

// Empties every element of that name up to its end tag. Where the text
// leaves any doubt (a tag it cannot be sure of, no end tag, a comment or
// CDATA section in the content) everything from there on goes: a log line
// that shows too little is harmless, one that shows a secret is not.
void blankElement(std::string &text, const std::string &name) {
    std::size_t nameEnd = 0;
    for (std::size_t at = findTag(text, name, false, 0, nameEnd); at != std::string::npos;
         at = findTag(text, name, false, at + 1, nameEnd)) {
        const std::size_t end = tagEnd(text, nameEnd);
        if (end == std::string::npos) {
            text.erase(nameEnd);
            return;
        }
        if (text[end - 1] == '/') continue;
        const std::size_t contentStart = end + 1;
        std::size_t closeNameEnd = 0;
        const std::size_t closeAt = findTag(text, name, true, contentStart, closeNameEnd);
        const std::size_t markup = text.find("<!", contentStart);
        if (closeAt == std::string::npos || markup < closeAt) {
            text.erase(contentStart);
            return;
        }
        text.erase(contentStart, closeAt - contentStart);
    }
}

std::size_t lineEnd(const std::string &text, std::size_t from) {
    const std::size_t lf = text.find('\n', from);
    const std::size_t end = lf == std::string::npos ? text.size() : lf;
    return end > from && text[end - 1] == '\r' ? end - 1 : end;
}

// The sig parameter's value in the request line's query.
void blankSignature(std::string &text) {
    const std::size_t end = lineEnd(text, 0);
    for (const char *key : {"?sig=", "&sig="}) {
        const std::size_t at = text.find(key, 0);
        if (at == std::string::npos || at >= end) continue;
        const std::size_t value = at + 5;
        const std::size_t stop = text.find_first_of("& #", value);
        text.erase(value, (stop == std::string::npos || stop > end ? end : stop) - value);
        return;
    }
}

// Every Authorization and Proxy-Authorization header's value, up to its
// line end.
void blankAuthorization(std::string &text) {
    static constexpr const char *kNames[] = {"Authorization:", "Proxy-Authorization:"};
    std::size_t line = text.find('\n');
    while (line != std::string::npos && ++line < text.size()) {
        const std::size_t end = lineEnd(text, line);
        if (end == line) return;  // the blank line: the body is not headers
        for (const char *name : kNames) {
            const std::size_t size = std::strlen(name);
            if (end - line >= size && strncasecmp(text.c_str() + line, name, size) == 0) {
                text.erase(line + size, end - line - size);
                break;
            }
        }
        line = text.find('\n', line);
    }
}

}  // namespace

std::string blankSecrets(const std::string &text) {
    std::string copy = text;
    for (const char *name : kSecretElements) blankElement(copy, name);
    return copy;
}

std::string blankRequestSecrets(const std::string &text) {
    std::string copy = blankSecrets(text);
    blankSignature(copy);
    blankAuthorization(copy);
    return copy;
}

namespace {

std::string inHostCodePage(const char *data, std::size_t length) {
    std::string raw(data, length);
    // No host code page is wider than UTF-8 for the same text.
    std::unique_ptr<char[]> converted(new char[length + 1]);
    const int bytes = utf8ToAnsiDirect(raw.c_str(), converted.get(), static_cast<int>(length + 1));
    if (bytes <= 0) return raw;
    return std::string(converted.get(), static_cast<std::size_t>(bytes));
}

}  // namespace

std::string loggedRequest(const char *data, std::size_t length) {
    return blankRequestSecrets(inHostCodePage(data, length));
}

std::string loggedReply(const char *data, std::size_t length) {
    return blankSecrets(inHostCodePage(data, length));
}
