/*
 * Builds the request texts for an HTTP proxy and reads its answer to CONNECT. For a tunnel, the
 * client sends connectRequest(), collects bytes until headEnd() finds the blank line, then hands
 * the head to replyStatus(). A plain request gets its credentials through withAuthorization()
 * instead. The functions keep no state between calls.
 */
#include "https/ProxyTunnel.h"

#include <cctype>

namespace proxy {
namespace {

constexpr char kAuthorizationName[] = "Proxy-Authorization: ";

}  // namespace

std::string connectRequest(const std::string &target, const std::string &authorization) {
    std::string text = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (!authorization.empty()) text += kAuthorizationName + authorization + "\r\n";
    return text + "\r\n";
}

std::string withAuthorization(const char *request, std::size_t length,
                              const std::string &authorization) {
    std::string text(request, length);
    const std::size_t lineEnd = text.find("\r\n");
    if (authorization.empty() || lineEnd == std::string::npos) return text;
    // The + 2 steps over the CR LF, so the new header comes first and those already in the request
    // follow it.
    text.insert(lineEnd + 2, kAuthorizationName + authorization + "\r\n");
    return text;
}

std::size_t headEnd(const std::string &received) {
    const std::size_t blank = received.find("\r\n\r\n");
    return blank == std::string::npos ? blank : blank + 4;
}

int replyStatus(const std::string &head, std::string &statusLine) {
    statusLine = head.substr(0, head.find("\r\n"));
    // "HTTP/1.1 407 Proxy Authentication Required": a version, one blank,
    // three digits, then a blank or the line's end.
    if (statusLine.size() < 12 || statusLine.compare(0, 7, "HTTP/1.") != 0 ||
        !std::isdigit(static_cast<unsigned char>(statusLine[7])) || statusLine[8] != ' ') {
        return 0;
    }
    int status = 0;
    for (std::size_t at = 9; at < 12; ++at) {
        if (!std::isdigit(static_cast<unsigned char>(statusLine[at]))) return 0;
        status = status * 10 + (statusLine[at] - '0');
    }
    if (statusLine.size() > 12 && statusLine[12] != ' ') return 0;
    // Three digits can still be too small: "099" reads as 99 and counts as no HTTP reply.
    return status >= 100 ? status : 0;
}

}  // namespace proxy
