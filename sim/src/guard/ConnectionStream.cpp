/*
 * Carries one connection's bytes over a non-blocking socket, plain or TLS, and does all the
 * waiting itself. Each attempt yields an IoStep; when that names a readiness to wait for,
 * ConnectionStream waits in waitReady and tries again, and when it names none the result is final.
 * The read deadline is a fixed point in time shared by successive reads, while the write limit
 * starts anew at each wait. Bytes given to unread are served before the socket is asked for more.
 */
#include "ConnectionStream.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quilvo_sim {
namespace {

// The longest a wait goes without looking at the listening socket, and so roughly how late it
// notices a stop.
constexpr auto kStopCheck = std::chrono::milliseconds(100);

IoStep socketStep(ssize_t result, short waitFor) {
    if (result >= 0) return {result, 0};
    // An interrupted call counts as not ready, so it passes through the wait, and its deadline and
    // stop checks, before the retry.
    bool again = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    return {-1, again ? waitFor : short(0)};
}

using AddressOf = int (*)(int, sockaddr *, socklen_t *);

// On failure `ip` and `port` keep whatever the caller put in them.
void numericAddress(int fd, AddressOf addressOf, std::string &ip, int &port) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    char host[NI_MAXHOST] = "";
    char service[NI_MAXSERV] = "";
    if (addressOf(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr *>(&address), size, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return;
    }
    ip = host;
    port = std::atoi(service);
}

}  // namespace

IoStep PlainIo::read(char *data, size_t size) {
    return socketStep(recv(fd(), data, size, 0), POLLIN);
}

IoStep PlainIo::write(const char *data, size_t size) {
    // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which by default
    // ends the process.
    return socketStep(send(fd(), data, size, MSG_NOSIGNAL), POLLOUT);
}

void PlainIo::closeWriting() { shutdown(fd(), SHUT_WR); }

// A TLS read may need the socket writable and a write may need it readable, so the readiness comes
// from the session and not from the direction of the call.
IoStep TlsIo::step(int result) const {
    if (result > 0) return {result, 0};
    switch (SSL_get_error(m_ssl, result)) {
        case SSL_ERROR_WANT_READ:
            return {-1, POLLIN};
        case SSL_ERROR_WANT_WRITE:
            return {-1, POLLOUT};
        case SSL_ERROR_ZERO_RETURN:
            return {0, 0};
        default:
            return {-1, 0};
    }
}

IoStep TlsIo::read(char *data, size_t size) {
    // OpenSSL takes an int length; the cap of 1 MiB keeps the cast in range, and the caller just
    // sees a short read.
    int chunk = static_cast<int>(std::min<size_t>(size, 1 << 20));
    return step(SSL_read(m_ssl, data, chunk));
}

IoStep TlsIo::write(const char *data, size_t size) {
    int chunk = static_cast<int>(std::min<size_t>(size, 1 << 20));
    return step(SSL_write(m_ssl, data, chunk));
}

IoStep TlsIo::handshake() {
    IoStep result = step(SSL_accept(m_ssl));
    return result.bytes > 0 ? IoStep{1, 0} : result;
}

bool waitReady(int fd, short events, Deadline deadline, const std::atomic<int> &listening) {
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        // Checked before polling, so a deadline already past gives false even when the socket is
        // ready.
        if (now >= deadline || listening == -1) return false;
        auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now, kStopCheck);
        pollfd watched{fd, events, 0};
        // The cast rounds down, and the extra millisecond keeps a remainder such as 0.4 ms from
        // becoming a zero timeout that spins.
        int ms =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(slice).count()) +
            1;
        int ready = poll(&watched, 1, ms);
        // Errors and hang-ups count as ready too; the caller's next read or write reports them.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

void ConnectionStream::unread(std::string bytes) {
    m_unread = std::move(bytes);
    m_unreadAt = 0;
}

bool ConnectionStream::waitFor(short events, Deadline deadline) const {
    return waitReady(m_io.fd(), events, deadline, m_listening);
}

bool ConnectionStream::waitReadable(Deadline deadline) const {
    // A TLS session can hold decrypted bytes while its socket is silent, so polling alone would
    // wait for data that is already here.
    return m_unreadAt < m_unread.size() || m_io.holdsUnread() || waitFor(POLLIN, deadline);
}

bool ConnectionStream::is_readable() const { return waitReadable(m_readDeadline); }

bool ConnectionStream::is_writable() const {
    return waitFor(POLLOUT, std::chrono::steady_clock::now() + m_writeLimit);
}

ssize_t ConnectionStream::read(char *ptr, size_t size) {
    if (m_unreadAt < m_unread.size()) {
        // Returns only what is buffered, without topping up from the socket: 3000 bytes left and
        // 4096 asked gives 3000.
        size_t n = std::min(size, m_unread.size() - m_unreadAt);
        std::memcpy(ptr, m_unread.data() + m_unreadAt, n);
        m_unreadAt += n;
        return static_cast<ssize_t>(n);
    }
    for (;;) {
        IoStep step = m_io.read(ptr, size);
        if (step.bytes >= 0 || step.waitFor == 0) return step.bytes;
        // Until setReadDeadline is called the deadline lies in the past, so a read that has to
        // wait fails at once.
        if (!waitFor(step.waitFor, m_readDeadline)) return -1;
    }
}

ssize_t ConnectionStream::write(const char *ptr, size_t size) {
    for (;;) {
        IoStep step = m_io.write(ptr, size);
        if (step.bytes >= 0 || step.waitFor == 0) return step.bytes;
        if (!waitFor(step.waitFor, std::chrono::steady_clock::now() + m_writeLimit)) return -1;
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string &ip, int &port) const {
    numericAddress(m_io.fd(), getpeername, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string &ip, int &port) const {
    numericAddress(m_io.fd(), getsockname, ip, port);
}

}  // namespace quilvo_sim
