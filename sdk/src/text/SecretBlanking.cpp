#include "text/SecretBlanking.h"

#include <strings.h>

#include <cctype>
#include <vector>

#include "text/AnsiUtf8.h"

namespace {

constexpr const char *kSecretElements[] = {"verifyCode", "subToken", "voipPwd", "token"};

// The reply walk matches element names without regard to case, so the
// blanking must too: "<SUBTOKEN>" is read as the sub-account's token.
std::size_t findNoCase(const std::string &text, const std::string &needle, std::size_t from) {
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        if (strncasecmp(text.c_str() + at, needle.c_str(), needle.size()) == 0) return at;
    }
    return std::string::npos;
}

// Any byte that cannot continue an XML name ends it ("<tokenId>" is another
// element); the parser also takes a vertical tab or a form feed for white
// space before the tag's end.
bool endsName(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return !(std::isalnum(u) || c == ':' || c == '_' || c == '-' || c == '.' || u >= 0x80);
}

void blankElement(std::string &text, const std::string &name) {
    const std::string open = "<" + name;
    const std::string close = "</" + name + ">";
    std::size_t at = 0;
    while ((at = findNoCase(text, open, at)) != std::string::npos) {
        const std::size_t afterName = at + open.size();
        if (afterName >= text.size() || !endsName(text[afterName])) {
            at = afterName;
            continue;
        }
        const std::size_t tagEnd = text.find('>', afterName);
        if (tagEnd == std::string::npos) return;
        if (text[tagEnd - 1] == '/') {
            at = tagEnd;
            continue;
        }
        const std::size_t contentStart = tagEnd + 1;
        const std::size_t closeAt = findNoCase(text, close, contentStart);
        if (closeAt == std::string::npos) {
            text.erase(contentStart);
            return;
        }
        text.erase(contentStart, closeAt - contentStart);
        at = contentStart + close.size();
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

// Every Authorization header's value, up to its line end.
void blankAuthorization(std::string &text) {
    static constexpr char kName[] = "Authorization:";
    static constexpr std::size_t kNameSize = sizeof kName - 1;
    std::size_t line = text.find('\n');
    while (line != std::string::npos && ++line < text.size()) {
        const std::size_t end = lineEnd(text, line);
        if (end == line) return;  // the blank line: the body is not headers
        if (end - line >= kNameSize && strncasecmp(text.c_str() + line, kName, kNameSize) == 0) {
            text.erase(line + kNameSize, end - line - kNameSize);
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
    const std::string raw(data, length);
    std::vector<char> converted(length + 1);
    const int bytes = utf8ToAnsi(raw.c_str(), converted.data(), static_cast<int>(converted.size()));
    return bytes > 0 ? std::string(converted.data(), static_cast<std::size_t>(bytes)) : raw;
}

}  // namespace

std::string loggedRequest(const char *data, std::size_t length) {
    return blankRequestSecrets(inHostCodePage(data, length));
}

std::string loggedReply(const char *data, std::size_t length) {
    return blankSecrets(inHostCodePage(data, length));
}
