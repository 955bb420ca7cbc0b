/*
 * Takes a callback URL apart in stages, refusing at the first one that fails: scheme, forbidden
 * characters, host and port, then whether the host may be called at all. The caller gets either a
 * complete result or a reason.
 */
#include "CallbackUrl.h"

#include <cctype>
#include <cstdlib>

#include "LoopbackHost.h"

namespace quilvo_sim {
namespace {

constexpr char kScheme[] = "http://";

bool parsePort(const std::string &text, int &port) {
    // Five digits at most keep atoi in range; 99999 still reaches the check below and is refused
    // there.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    port = std::atoi(text.c_str());
    return port > 0 && port <= 65535;
}

// "host", "host:port", "[v6]" or "[v6]:port".
bool splitAuthority(const std::string &authority, CallbackUrl &url) {
    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        url.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            // Only a port may follow the closing bracket.
            if (authority[close + 1] != ':') return false;
            portText = authority.substr(close + 2);
        }
    } else {
        size_t colon = authority.find(':');
        // Without a colon the count is npos and the whole text is the host. An IPv6 address
        // without brackets, such as "::1", gives an empty host and is refused below.
        url.host = authority.substr(0, colon);
        if (colon != std::string::npos) portText = authority.substr(colon + 1);
    }
    // An empty port text keeps the default of 80, so "host:" is taken like "host".
    return !url.host.empty() && (portText.empty() || parsePort(portText, url.port));
}

}  // namespace

std::optional<CallbackUrl> parseCallbackUrl(const std::string &url, bool anyHost,
                                            std::string &why) {
    if (url.compare(0, sizeof kScheme - 1, kScheme) != 0) {
        why = "only http:// callback URLs are sent";
        return std::nullopt;
    }
    for (char c : url) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
            why = "a callback URL holds no spaces or control characters";
            return std::nullopt;
        }
    }
    size_t start = sizeof kScheme - 1;
    size_t slash = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, slash == std::string::npos ? slash : slash - start);
    CallbackUrl out;
    if (authority.find('@') != std::string::npos || !splitAuthority(authority, out)) {
        why = "a callback URL is http://HOST[:PORT][/PATH]";
        return std::nullopt;
    }
    if (!anyHost && !isLoopbackHost(out.host)) {
        why = "callbacks go to loopback hosts only (--callback-any-host allows others)";
        return std::nullopt;
    }
    out.path = slash == std::string::npos ? "/" : url.substr(slash);
    if (out.path[0] != '/') out.path = "/" + out.path;
    return out;
}

}  // namespace quilvo_sim
