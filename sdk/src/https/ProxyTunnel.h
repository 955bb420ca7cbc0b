// The texts of an exchange through an HTTP proxy: what goes to the proxy and
// how its answer to CONNECT reads. No I/O: the connection client sends and
// receives them.
#pragma once

#include <cstddef>
#include <string>

namespace proxy {

// The longest reply head a proxy may send to CONNECT.
inline constexpr std::size_t kMaxReplyHead = 16384;

// "CONNECT target HTTP/1.1", its Host header and, when authorization is not
// empty, "Proxy-Authorization: <authorization>"; target is "host:port".
std::string connectRequest(const std::string &target, const std::string &authorization);

// A plain request for the proxy: the request text with the
// Proxy-Authorization header after its request line (the text as it is when
// authorization is empty, or when it holds no line end).
std::string withAuthorization(const char *request, std::size_t length,
                              const std::string &authorization);

// Where the head of a reply ends (after its blank line); npos while it has
// not arrived.
std::size_t headEnd(const std::string &received);

// The status of a reply head "HTTP/1.x NNN reason", with its status line
// (without CR LF) in statusLine; 0 when the head is not an HTTP reply.
int replyStatus(const std::string &head, std::string &statusLine);

}  // namespace proxy
