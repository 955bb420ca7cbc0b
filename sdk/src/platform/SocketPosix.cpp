/*
 * Implements non-blocking TCP over BSD sockets. An address from resolve goes to openStreamSocket
 * and then startConnect; a pending connect is awaited with waitSocket, whose seen mask
 * connectResult turns into the outcome. Failures travel through the thread's errno, so
 * lastSocketError must be read before another call overwrites it.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/AddressCopy.h"
#include "platform/Socket.h"

std::atomic<bool> g_wsaStarted{false};

namespace platform {

int startSockets() { return 0; }

void startSocketsOnce() {
    static std::once_flag started;
    std::call_once(started, [] {
        startSockets();
        g_wsaStarted = true;
    });
}

bool resolve(const std::string &host, const std::string &port, std::vector<TAddress> &found,
             std::string &reason) {
    // EAI_SYSTEM means the real cause is in errno; other resolver codes have their own text.
    return resolveAddresses(host, port, found, reason, [](int result) -> std::string {
        return result == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(result);
    });
}

std::string numericAddress(const TAddress &address) { return numericText(address); }

int openStreamSocket(const TAddress &address) {
    // Both flags take effect as the socket is created, so a fork and exec on another thread cannot
    // inherit it in between.
    const int socket =
        ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket < 0) return kInvalidSocket;
    // The request follows the handshake's last flight (or a kept
    // connection's previous reply) in its own write; held back for an ACK
    // the server delays, it would wait tens of milliseconds.
    const int noDelay = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return socket;
}

int startConnect(int socket, const TAddress &address) {
    const auto *raw = reinterpret_cast<const sockaddr *>(address.bytes);
    if (::connect(socket, raw, static_cast<socklen_t>(address.length)) == 0) return 0;
    // A connect interrupted by a signal still completes in the background, so EINTR is waited for
    // like EINPROGRESS, not retried.
    return errno == EINPROGRESS || errno == EINTR ? kConnectPending : errno;
}

int connectResult(int socket, short seen) {
    if ((seen & kWritable) != 0 && (seen & kFailed) == 0) return 0;
    int error = 0;
    socklen_t size = sizeof error;
    // Reading SO_ERROR also clears it, so the outcome has to be kept from this one call.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

int waitSocket(int socket, short events, int waitMs, short *seen) {
    pollfd entry{socket, 0, 0};
    if (events & kReadable) entry.events |= POLLIN;
    if (events & kWritable) entry.events |= POLLOUT;
    const int ready = ::poll(&entry, 1, waitMs);
    if (seen != nullptr) {
        *seen = ready > 0 ? 0 : kFailed;
        if (ready > 0 && (entry.revents & POLLIN)) *seen |= kReadable;
        if (ready > 0 && (entry.revents & POLLOUT)) *seen |= kWritable;
        // poll reports these three without being asked, which is why events never requests them.
        if (ready > 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL))) *seen |= kFailed;
    }
    // A poll that fails for any reason but a signal returns 1, with kFailed in seen, so it is not
    // mistaken for a timeout.
    if (ready > 0 || (ready < 0 && errno != EINTR)) return 1;
    return 0;
}

long sendSome(int socket, const char *data, int length) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would by default kill the
    // process; with it the call fails with EPIPE.
    return ::send(socket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
}

long recvSome(int socket, char *data, int length) {
    return ::recv(socket, data, static_cast<std::size_t>(length), 0);
}

int closesocket(int socket) { return ::close(socket); }

int lastSocketError() { return errno; }

void clearSocketError() { errno = 0; }

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

int timedOutError() { return ETIMEDOUT; }

int socketErrorFrom(int error) { return error == ECONNRESET ? kWsaConnReset : error; }

std::string socketErrorText(int error) { return std::strerror(error); }

}  // namespace platform
