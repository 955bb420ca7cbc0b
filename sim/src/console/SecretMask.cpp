/*
 * Replaces secret values with a fixed mask while leaving the surrounding text as it was, so a
 * masked request still reads like the real one. Everything hangs on isSecretName: the target,
 * header and body functions each find name and value pairs in their own syntax and ask it about
 * the name. Bodies are scanned as text rather than parsed as XML, which keeps their spacing and
 * layout.
 */
#include "SecretMask.h"

#include <cctype>

namespace quilvo_sim {
namespace {

std::string lowerCase(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // plain char can hold.
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool endsWith(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':';
}

// Returns from itself when no name starts there, which the callers use as the test for "no name".
size_t nameEnd(const std::string &text, size_t from) {
    while (from < text.size() && isNameChar(text[from])) ++from;
    return from;
}

// Copies the inside of a start tag, its secret attribute values replaced.
std::string maskAttributes(const std::string &tag) {
    std::string out;
    size_t i = 0;
    while (i < tag.size()) {
        size_t end = nameEnd(tag, i);
        if (end == i) {
            out += tag[i++];
            continue;
        }
        std::string name = tag.substr(i, end - i);
        out += name;
        i = end;
        // Looks past blanks around the equals sign without moving i, so a name that turns out to
        // have no quoted value is simply followed by the normal copying.
        size_t eq = i;
        while (eq < tag.size() && std::isspace(static_cast<unsigned char>(tag[eq]))) ++eq;
        if (!isSecretName(name) || eq >= tag.size() || tag[eq] != '=') continue;
        size_t quote = eq + 1;
        while (quote < tag.size() && std::isspace(static_cast<unsigned char>(tag[quote]))) ++quote;
        if (quote >= tag.size() || (tag[quote] != '"' && tag[quote] != '\'')) continue;
        // The value ends at the same kind of quote that opened it, so an apostrophe inside double
        // quotes does not cut it short.
        size_t close = tag.find(tag[quote], quote + 1);
        if (close == std::string::npos) continue;
        // Copies from the end of the name through the opening quote, so verifyCode = "1234"
        // becomes verifyCode = "***" with its blanks kept.
        out += tag.substr(i, quote + 1 - i) + kMasked + tag[quote];
        i = close + 1;
    }
    return out;
}

}  // namespace

const char kMasked[] = "***";

bool isSecretName(const std::string &name) {
    std::string lower = lowerCase(name);
    // The first two names must match whole; the rest match as endings, so subToken and
    // X-Console-Token are both caught.
    return lower == "sig" || lower == "authorization" || endsWith(lower, "token") ||
           endsWith(lower, "pwd") || endsWith(lower, "password") || endsWith(lower, "verifycode");
}

// Masks query values only. For /a?sig=AB&x=1 the pairs are sig=AB and x=1, giving /a?sig=***&x=1;
// the separators are copied back unchanged.
std::string maskTarget(const std::string &target) {
    size_t query = target.find('?');
    if (query == std::string::npos) return target;
    std::string out = target.substr(0, query + 1);
    size_t start = query + 1;
    while (start <= target.size()) {
        size_t end = target.find_first_of("&#", start);
        if (end == std::string::npos) end = target.size();
        std::string pair = target.substr(start, end - start);
        size_t eq = pair.find('=');
        if (eq != std::string::npos && isSecretName(pair.substr(0, eq))) {
            pair = pair.substr(0, eq + 1) + kMasked;
        }
        out += pair;
        if (end >= target.size()) break;
        out += target[end];
        start = end + 1;
    }
    return out;
}

std::map<std::string, std::string> maskHeaders(const std::map<std::string, std::string> &headers) {
    std::map<std::string, std::string> out = headers;
    for (auto &header : out) {
        if (isSecretName(header.first)) header.second = kMasked;
    }
    return out;
}

std::string maskBody(const std::string &body) {
    std::string out;
    size_t i = 0;
    while (i < body.size()) {
        size_t open = body.find('<', i);
        size_t close = open == std::string::npos ? open : body.find('>', open);
        if (close == std::string::npos) {
            out += body.substr(i);
            break;
        }
        out += body.substr(i, open - i);
        std::string tag = body.substr(open + 1, close - open - 1);
        size_t end = nameEnd(tag, 0);
        out += "<" + maskAttributes(tag) + ">";
        i = close + 1;
        // A closing tag starts with a slash, so its name length is 0, and a self-closing tag ends
        // with one. Neither has text after it that belongs to it.
        bool opens = end > 0 && (tag.empty() || tag.back() != '/');
        if (opens && isSecretName(tag.substr(0, end))) {
            size_t next = body.find('<', i);
            if (next == std::string::npos) next = body.size();
            // An empty element gets no mask, so <subToken></subToken> stays as it is.
            if (next > i) out += kMasked;
            i = next;
        }
    }
    return out;
}

}  // namespace quilvo_sim
