#include "https/AddressDialer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/Socket.h"

namespace dial {
namespace {

// 0 once connected; otherwise the connect error (0 with the deadline passed
// counts as timed out).
int connectOne(int socket, const resolve::TAddress &address, TDeadline &deadline) {
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address.address), address.size) ==
        0) {
        return 0;
    }
    if (errno != EINPROGRESS && errno != EINTR) return errno;
    short revents = 0;
    if (!deadline.waitFor(socket, POLLOUT, &revents)) return ETIMEDOUT;
    // Writable with no error or hang-up is connected; only a failure needs
    // asking why.
    if ((revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 && (revents & POLLOUT) != 0) return 0;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

}  // namespace

Outcome connectFirst(const resolve::TAddresses &addresses, TDeadline &deadline,
                     const std::function<void(int socket, const sockaddr *address)> &onAttempt) {
    Outcome outcome;
    bool anySocket = false;
    for (const resolve::TAddress &address : addresses) {
        const int socket =
            ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (socket < 0) {
            outcome.reason = std::strerror(errno);
            continue;
        }
        anySocket = true;
        // The request follows the handshake's last flight (or a kept
        // connection's previous reply) in its own write; held back for an
        // ACK the server delays, it would wait tens of milliseconds.
        const int noDelay = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        onAttempt(socket, reinterpret_cast<const sockaddr *>(&address.address));
        const int error = connectOne(socket, address, deadline);
        if (error == 0) {
            outcome.socket = socket;
            return outcome;
        }
        platform::closesocket(socket);
        if (deadline.timedOut()) {
            outcome.reason = deadline.timedOutText();
            return outcome;
        }
        outcome.reason = std::strerror(error);
    }
    outcome.noSocket = !anySocket;
    return outcome;
}

std::string numericAddress(const sockaddr *address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr, text,
                  sizeof text);
    } else if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(address)->sin_addr, text,
                  sizeof text);
    }
    return text;
}

}  // namespace dial
