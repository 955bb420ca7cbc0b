// BSD sockets for a test's own server (see ServerSocket.h).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

namespace testing_support {
namespace server_socket {

// A socket listening on the loopback address (::1 only, when v6), and its
// port in *port; -1 when none could be made.
inline int listenLoopback(bool v6, int *port) {
    const int listener = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return -1;
    sockaddr_storage storage{};
    socklen_t size = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    auto *address = reinterpret_cast<sockaddr *>(&storage);
    if (v6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_loopback;
        const int only = 1;
        setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    if (::bind(listener, address, size) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, address, &size) != 0) {
        ::close(listener);
        return -1;
    }
    *port = ntohs(v6 ? reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port
                     : reinterpret_cast<sockaddr_in *>(&storage)->sin_port);
    return listener;
}

inline int acceptOne(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }

// A client that leaves early must not kill the test process through the
// calling thread's writes; the tests' own threads keep the default.
inline void ignoreBrokenPipesOnThisThread() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

inline void limitBlockingCalls(int fd, int ms) {
    timeval limit{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

inline long sendSome(int fd, const char *data, std::size_t n) {
    return ::send(fd, data, n, MSG_NOSIGNAL);
}
inline long recvSome(int fd, char *data, std::size_t n) { return ::recv(fd, data, n, 0); }
inline void shutdownWrite(int fd) { ::shutdown(fd, SHUT_WR); }
inline void closeSocket(int fd) { ::close(fd); }
// The next close sends a reset instead of an orderly end.
inline void resetOnClose(int fd) {
    const linger abortive{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

inline bool waitReadable(int fd, int ms) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, ms) > 0;
}

}  // namespace server_socket
}  // namespace testing_support
