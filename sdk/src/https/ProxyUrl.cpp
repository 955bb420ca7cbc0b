/*
 * Splits a proxy URL into host, port and a ready authorization value, or refuses it with a reason.
 * parseProxyUrl() resets the result, checks the whole text for blanks and control characters, then
 * cuts from the outside in: the scheme, one trailing slash, the user info before the last '@', the
 * port after the last ':'. What remains is the host. The reasons are fixed texts, so no part of
 * the URL gets into a log through them.
 */
#include "https/ProxyUrl.h"

#include <strings.h>

#include <cctype>
#include <vector>

#include "text/Base64.h"

namespace transport {
namespace {

constexpr char kScheme[] = "http://";
constexpr std::size_t kSchemeSize = sizeof kScheme - 1;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool percentDecode(const std::string &text, std::string &decoded) {
    decoded.clear();
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            decoded += text[at];
            continue;
        }
        // Both digits must lie inside the text: for "%4" alone, 0 + 2 is not below the size 2, so
        // high is -1 and the escape is refused. "%41" gives 4 * 16 + 1 = 65, an 'A'.
        const int high = at + 2 < text.size() ? hexValue(text[at + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[at + 2]) : -1;
        if (low < 0) return false;
        decoded += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return true;
}

std::string base64(const std::string &text) {
    // Base64 takes four characters for each started group of three bytes, and one more is kept for
    // the terminator: 5 bytes need 4 * 2 + 1 = 9.
    std::vector<char> out(4 * ((text.size() + 2) / 3) + 1);
    const int written = base64Encode(out.data(), reinterpret_cast<const unsigned char *>(text.data()),
                                     static_cast<int>(text.size()));
    return std::string(out.data(), static_cast<std::size_t>(written - 1));
}

bool isNameChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '-' || c == '.' || c == '_';
}

bool validHost(const std::string &host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        // The shortest literal let through has four characters, as "[::]" does. The loop below
        // checks the characters alone, not whether they form an address.
        if (host.size() < 4 || host.back() != ']') return false;
        for (std::size_t at = 1; at + 1 < host.size(); ++at) {
            const char c = host[at];
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        }
        return true;
    }
    for (const char c : host) {
        if (!isNameChar(c)) return false;
    }
    return true;
}

bool readPort(const std::string &text, int &port) {
    // At most five digits keep the value within 99999, so it cannot overflow before the range
    // check.
    if (text.empty() || text.size() > 5) return false;
    port = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        port = port * 10 + (c - '0');
    }
    return port >= 1 && port <= 65535;
}

bool fail(std::string &reason, const char *why) {
    reason = why;
    return false;
}

bool readUserInfo(const std::string &userInfo, ProxyUrl &proxy, std::string &reason) {
    const std::size_t colon = userInfo.find(':');
    const std::string user = userInfo.substr(0, colon);
    const std::string password = colon == std::string::npos ? "" : userInfo.substr(colon + 1);
    if (user.empty()) return fail(reason, "the proxy URL has a password but no user");
    // Decoding follows the split at the first ':', so a password may hold further colons, plain or
    // as "%3A".
    if (!percentDecode(user, proxy.user) || !percentDecode(password, proxy.password)) {
        return fail(reason, "the proxy URL's user or password holds a malformed percent escape");
    }
    // Basic authentication cannot carry a ':' in the user.
    if (proxy.user.find(':') != std::string::npos) {
        return fail(reason, "the proxy URL's user holds a ':'");
    }
    proxy.authorization = "Basic " + base64(proxy.user + ":" + proxy.password);
    return true;
}

}  // namespace

bool parseProxyUrl(const std::string &url, ProxyUrl &proxy, std::string &reason) {
    proxy = ProxyUrl{};
    for (const char c : url) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
            return fail(reason, "the proxy URL holds a control character or a blank");
        }
    }
    if (url.size() < kSchemeSize || strncasecmp(url.c_str(), kScheme, kSchemeSize) != 0) {
        return fail(reason, "the proxy URL does not start with \"http://\"");
    }
    std::string authority = url.substr(kSchemeSize);
    if (!authority.empty() && authority.back() == '/') authority.pop_back();
    if (authority.find_first_of("/?#") != std::string::npos) {
        return fail(reason, "the proxy URL has a path, a query or a fragment");
    }
    // The last '@' ends the user info, so "u:p@q@h:80" has the password "p@q" and the host "h".
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos && !readUserInfo(authority.substr(0, at), proxy, reason)) {
        return false;
    }
    const std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
    const std::size_t colon = hostPort.rfind(':');
    // A ']' after the last colon means that this colon belongs to an IPv6 literal: "[::1]" alone
    // has no port, "[::1]:80" has one.
    if (colon == std::string::npos || hostPort.find(']', colon) != std::string::npos) {
        return fail(reason, "the proxy URL has no port");
    }
    proxy.host = hostPort.substr(0, colon);
    if (!validHost(proxy.host)) return fail(reason, "the proxy URL's host is missing or malformed");
    if (!readPort(hostPort.substr(colon + 1), proxy.port)) {
        proxy.host.clear();
        return fail(reason, "the proxy URL's port is not a number from 1 to 65535");
    }
    proxy.resolveName =
        proxy.host.front() == '[' ? proxy.host.substr(1, proxy.host.size() - 2) : proxy.host;
    return true;
}

}  // namespace transport
