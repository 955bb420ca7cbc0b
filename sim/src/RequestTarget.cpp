/*
 * Takes a request target apart in two steps. parseRequestTarget drops a scheme and authority and
 * separates the path from the query parameters; parseAccountPath splits such a path into the
 * account sid and the operation. Both return nothing for a form they do not accept. Only the sid
 * is percent-decoded; the query and the operation stay as sent.
 */
#include "RequestTarget.h"

namespace quilvo_sim {
namespace {

constexpr char kRestPrefix[] = "/2013-12-26/Accounts/";

bool startsWith(const std::string &text, const std::string &prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The library never escapes its query values, so no percent-decoding here:
// a value arrives exactly as the client signed it.
std::map<std::string, std::string> parseQuery(const std::string &query) {
    std::map<std::string, std::string> params;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(start, end - start);
        size_t eq = pair.find('=');
        if (!pair.empty()) {
            // Splits at the first '=', so "sig=ab==" keeps the value "ab=="; a name without '='
            // gets an empty value, and emplace keeps the first of repeated names.
            params.emplace(pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1));
        }
        start = end + 1;
    }
    return params;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A path segment as the client meant it; nothing when an escape is broken.
std::optional<std::string> percentDecoded(const std::string &segment) {
    std::string out;
    for (size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] != '%') {
            out.push_back(segment[i]);
            continue;
        }
        // Both digits must be there: "%4" is refused, "%41" gives 4 * 16 + 1 = 65, 'A'.
        if (i + 2 >= segment.size()) return std::nullopt;
        const int high = hexValue(segment[i + 1]);
        const int low = hexValue(segment[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

}  // namespace

std::optional<RequestTarget> parseRequestTarget(const std::string &target) {
    std::string rest = target;
    for (const char *scheme : {"http://", "https://"}) {
        if (startsWith(rest, scheme)) {
            size_t slash = rest.find('/', std::char_traits<char>::length(scheme));
            if (slash == std::string::npos) return std::nullopt;
            rest = rest.substr(slash);
            break;
        }
    }
    if (!startsWith(rest, "/")) return std::nullopt;
    RequestTarget parsed;
    size_t question = rest.find('?');
    parsed.path = rest.substr(0, question);
    if (question != std::string::npos) parsed.query = parseQuery(rest.substr(question + 1));
    return parsed;
}

std::optional<AccountPath> parseAccountPath(const std::string &path) {
    if (!startsWith(path, kRestPrefix)) return std::nullopt;
    // sizeof counts the closing null, hence the - 1.
    std::string rest = path.substr(sizeof kRestPrefix - 1);
    size_t slash = rest.find('/');
    if (slash == 0 || slash == std::string::npos || slash + 1 == rest.size()) return std::nullopt;
    // Decoded only after the split, so "%2F" in a sid becomes a '/' in it and does not end it.
    std::optional<std::string> sid = percentDecoded(rest.substr(0, slash));
    if (!sid) return std::nullopt;
    // Later slashes stay in the operation: "AC1/SMS/TemplateSMS" gives "AC1" and
    // "SMS/TemplateSMS".
    return AccountPath{*sid, rest.substr(slash + 1)};
}

}  // namespace quilvo_sim
