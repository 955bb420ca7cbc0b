#include "text/SecretBlanking.h"

namespace {

constexpr const char *kSecretElements[] = {"verifyCode", "subToken", "voipPwd", "token"};

// The name must end the tag's name: "<tokenId>" is another element.
bool endsName(char c) {
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void blankElement(std::string &text, const std::string &name) {
    const std::string open = "<" + name;
    const std::string close = "</" + name + ">";
    std::size_t at = 0;
    while ((at = text.find(open, at)) != std::string::npos) {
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
        const std::size_t closeAt = text.find(close, contentStart);
        if (closeAt == std::string::npos) {
            text.erase(contentStart);
            return;
        }
        text.erase(contentStart, closeAt - contentStart);
        at = contentStart + close.size();
    }
}

}  // namespace

std::string blankSecrets(const std::string &text) {
    std::string copy = text;
    for (const char *name : kSecretElements) blankElement(copy, name);
    return copy;
}
