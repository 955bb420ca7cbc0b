/*
 * Writes the account query by hand onto a blocking socket, through OpenSSL when the mode asks for
 * TLS, and reads the reply into a stack buffer. The constructor does the work that is paid once:
 * resolving the address and loading the trusted certificates. After that call() builds the
 * request, opens a connection if none is open and lets exchange() send and read. A null m_ssl is
 * what makes writeAll() and readSome() use the bare socket. close() ends each connection and, in
 * Resumed mode, saves the session that the next open() offers.
 */
#include "FloorClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "SignedRequest.h"

namespace quilvo_bench {
namespace {

std::string withoutScheme(const std::string &address) {
    const std::size_t at = address.find("://");
    return at == std::string::npos ? address : address.substr(at + 3);
}

// "Thu Nov 03 05:36:27 2016", local time, as the library's Date header.
std::string dateText() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[32];
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &t);
    return text;
}

// Offset just past the reply when it is complete by its Content-Length;
// 0 while more must arrive.
std::size_t replyEnd(const char *text, std::size_t size) {
    // The buffer is not terminated while the reply is still arriving, so the search is bounded by
    // size.
    const char *end = static_cast<const char *>(memmem(text, size, "\r\n\r\n", 4));
    if (end == nullptr) return 0;
    const std::size_t headers = static_cast<std::size_t>(end - text) + 4;
    // Looks at the line after each newline, which skips the status line. The search for a newline
    // stops at end, so text in the body is never taken for a header.
    for (const char *line = text; line < end;) {
        const char *next = static_cast<const char *>(std::memchr(line, '\n', end - line));
        if (next == nullptr) break;
        ++next;
        if (strncasecmp(next, "content-length:", 15) == 0) {
            const std::size_t length = std::strtoul(next + 15, nullptr, 10);
            // With 120 bytes of headers and a length of 300 the reply is complete at 420 bytes; at
            // 419 the answer is still 0.
            return size >= headers + length ? headers + length : 0;
        }
        line = next;
    }
    // Without a Content-Length the end is never recognised, and exchange() fails once the server
    // closes or the buffer fills.
    return 0;
}

}  // namespace

FloorClient::FloorClient(Target target, Mode mode)
    : m_target(std::move(target)), m_mode(std::move(mode)) {
    m_host = withoutScheme(m_target.serverAddress);
    m_hostHeader = m_host + ":" + std::to_string(m_target.port);
    // Resolved once: a numeric address needs no resolver, a name is cached.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // The first address found is the one used. When resolving fails m_addressSize stays 0, which
    // call() reports, since a constructor cannot return false.
    if (getaddrinfo(m_host.c_str(), std::to_string(m_target.port).c_str(), &hints, &found) == 0) {
        std::memcpy(&m_address, found->ai_addr, found->ai_addrlen);
        m_addressSize = found->ai_addrlen;
        freeaddrinfo(found);
    }
    in6_addr probe{};
    // An in6_addr has room for both forms: 4 bytes for IPv4, 16 for IPv6.
    m_numeric = inet_pton(AF_INET, m_host.c_str(), &probe) == 1 ||
                inet_pton(AF_INET6, m_host.c_str(), &probe) == 1;
    // Plain modes leave m_ctx null; open() returns before it would need it.
    if (!m_mode.tls) return;
    m_ctx.reset(SSL_CTX_new(TLS_client_method()));
    SSL_CTX_set_verify(m_ctx.get(), SSL_VERIFY_PEER, nullptr);
    if (m_mode.trust == Trust::CaFile && !m_target.caPemPath.empty()) {
        SSL_CTX_load_verify_locations(m_ctx.get(), m_target.caPemPath.c_str(), nullptr);
    } else {
        SSL_CTX_set_default_verify_paths(m_ctx.get());
    }
    // OpenSSL does not pick a client session from this cache by itself; open() offers m_session
    // explicitly.
    SSL_CTX_set_session_cache_mode(m_ctx.get(), SSL_SESS_CACHE_CLIENT);
}

FloorClient::~FloorClient() { close(); }

// Signs and dates the request at the time of the call. The request line carries the absolute URL,
// scheme included, while the Host header has the host and port alone.
std::string FloorClient::requestText() const {
    const Signature signature = signRequest(m_target.sid, m_target.token, localTimestamp());
    std::string text;
    text.reserve(512);
    text += "GET " + m_target.serverAddress + ":" + std::to_string(m_target.port) +
            "/2013-12-26/Accounts/" + m_target.sid + "/AccountInfo?sig=" + signature.sig +
            " HTTP/1.1\r\n";
    text += "Date:" + dateText() + "\r\n";
    text += "Accept:application/xml\r\n";
    text += "Authorization:" + signature.authorization + "\r\n";
    text += "Host:" + m_hostHeader + "\r\n";
    text += m_mode.reuse == Reuse::KeptAlive ? "Connection:keep-alive\r\n" : "Connection:close\r\n";
    text += "Content-Type:application/xml;charset=utf-8\r\n";
    text += "Content-Length:0\r\n\r\n";
    return text;
}

// Expects no open connection. On failure m_socket is negative again, so a later call() starts from
// a clean state.
bool FloorClient::open() {
    m_socket = ::socket(m_address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_socket < 0) return fail("floor: socket failed");
    const int one = 1;
    // Sends small writes at once instead of letting Nagle's algorithm hold them for an
    // acknowledgement, which would show up as latency.
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(m_socket, reinterpret_cast<sockaddr *>(&m_address), m_addressSize) != 0) {
        close();
        return fail(std::string("floor: connect: ") + std::strerror(errno));
    }
    if (!m_mode.tls) return true;
    m_ssl.reset(SSL_new(m_ctx.get()));
    SSL_set_fd(m_ssl.get(), m_socket);
    // The expected identity must be set before the handshake that checks it. An address is
    // compared with the certificate's IP entries and gets no SNI, which is defined for names only.
    if (m_numeric) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl.get()), m_host.c_str());
    } else {
        SSL_set1_host(m_ssl.get(), m_host.c_str());
        SSL_set_tlsext_host_name(m_ssl.get(), m_host.c_str());
    }
    if (m_mode.reuse == Reuse::Resumed && m_session) SSL_set_session(m_ssl.get(), m_session.get());
    // A certificate that fails verification ends here too, because the context demands
    // SSL_VERIFY_PEER.
    if (SSL_connect(m_ssl.get()) != 1) {
        close();
        return fail("floor: TLS handshake failed");
    }
    return true;
}

// Does nothing when no connection is open, so the destructor and the failure paths may call it
// freely.
void FloorClient::close() {
    if (m_ssl) {
        // Taken at the end of the connection because TLS 1.3 tickets arrive after the handshake
        // and are processed while the reply is read. The reference obtained here outlives the SSL
        // object.
        if (m_mode.reuse == Reuse::Resumed) m_session.reset(SSL_get1_session(m_ssl.get()));
        // Sends the closing alert without waiting for the peer's, and must come before the SSL
        // object and the socket go.
        if (m_socket >= 0) SSL_shutdown(m_ssl.get());
        m_ssl.reset();
    }
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
}

// Repeats until everything is out, as send() may take only a part: of 500 bytes it may accept 300,
// and the next round offers the remaining 200. MSG_NOSIGNAL turns a closed peer into an error
// return instead of SIGPIPE.
int FloorClient::writeAll(const char *data, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
        const long n = m_ssl ? SSL_write(m_ssl.get(), data + sent, static_cast<int>(size - sent))
                             : ::send(m_socket, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) return -1;
        sent += static_cast<std::size_t>(n);
    }
    return 0;
}

// At most room bytes; 0 or a negative value means the end of the stream or an error, which
// exchange() treats alike.
long FloorClient::readSome(char *buffer, std::size_t room) {
    if (m_ssl) return SSL_read(m_ssl.get(), buffer, static_cast<int>(room));
    return ::recv(m_socket, buffer, room, 0);
}

// stale: the kept connection was closed before any byte of the reply.
bool FloorClient::exchange(const std::string &request, bool &stale) {
    stale = false;
    char reply[16384];
    std::size_t size = 0;
    if (writeAll(request.data(), request.size()) != 0) {
        // A send failure counts as stale in KeptAlive mode, since the server may have closed the
        // idle connection between calls.
        stale = m_mode.reuse == Reuse::KeptAlive;
        return fail("floor: send failed");
    }
    for (;;) {
        // One byte is held back for the terminator that the string searches below rely on.
        const long n = readSome(reply + size, sizeof reply - size - 1);
        if (n <= 0) {
            // Once a byte of the reply has arrived the connection was alive, so a break after that
            // is a real failure and is not retried.
            stale = size == 0 && m_mode.reuse == Reuse::KeptAlive;
            return fail("floor: reply ended early");
        }
        size += static_cast<std::size_t>(n);
        if (replyEnd(reply, size) != 0) break;
        // At 16383 bytes the next read would have no room left.
        if (size + 1 >= sizeof reply) return fail("floor: reply too large");
    }
    reply[size] = '\0';
    if (std::strncmp(reply, "HTTP/1.1 200", 12) != 0) return fail("floor: HTTP status not 200");
    if (std::strstr(reply, "<statusCode>000000</statusCode>") == nullptr) {
        return fail("floor: statusCode not 000000");
    }
    return true;
}

bool FloorClient::call() {
    if (m_addressSize == 0) return fail("floor: " + m_host + " did not resolve");
    const std::string request = requestText();
    const bool kept = m_mode.reuse == Reuse::KeptAlive;
    // The second attempt is for a stale kept connection: the first round closes it, the second
    // opens a new one and sends the same signed text. If that is stale as well the call fails. A
    // failed open() is not retried.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_socket < 0 && !open()) return false;
        bool stale = false;
        const bool ok = exchange(request, stale);
        // A connection survives only a successful exchange in KeptAlive mode; after a failure its
        // position in the stream is unknown.
        if (!kept || !ok) close();
        if (ok) return true;
        if (!stale || attempt == 1) return false;
    }
    return false;
}

}  // namespace quilvo_bench
