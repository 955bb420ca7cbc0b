// Winsock 2 for a test's own server (see ServerSocket.h). Socket handles fit
// in an int on every Windows, as the library's own layer relies on.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstddef>

namespace testing_support {
namespace server_socket {

// Going through unsigned fills the upper half of a 64-bit SOCKET with zeros. Casting a negative
// int directly would extend its sign and name a different handle.
inline SOCKET native(int fd) { return static_cast<SOCKET>(static_cast<unsigned>(fd)); }

inline int listenLoopback(bool v6, int *port) {
    // Winsock must be started before any other socket call, and only this function does it. The
    // static runs WSAStartup once, even with several threads calling, and keeps the result, so a
    // failed start makes every later call return -1.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) return -1;
    const SOCKET listener = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return -1;
    // Zeroed storage leaves the port 0, which lets bind choose a free one; getsockname then writes
    // the chosen port back here.
    sockaddr_storage storage{};
    int size = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    auto *address = reinterpret_cast<sockaddr *>(&storage);
    if (v6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_loopback;
        const DWORD only = 1;
        setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char *>(&only),
                   sizeof only);
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    if (::bind(listener, address, size) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, address, &size) != 0) {
        ::closesocket(listener);
        return -1;
    }
    *port = ntohs(v6 ? reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port
                     : reinterpret_cast<sockaddr_in *>(&storage)->sin_port);
    return static_cast<int>(listener);
}

inline int acceptOne(int listener) {
    const SOCKET fd = ::accept(native(listener), nullptr, nullptr);
    return fd == INVALID_SOCKET ? -1 : static_cast<int>(fd);
}

// Windows raises no signal for a write to a closed connection.
inline void ignoreBrokenPipesOnThisThread() {}

inline void limitBlockingCalls(int fd, int ms) {
    // Winsock takes these timeouts as a DWORD of milliseconds, not a timeval: 1500 is passed as it
    // is. 0 means no limit.
    const DWORD limit = static_cast<DWORD>(ms);
    setsockopt(native(fd), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&limit),
               sizeof limit);
    setsockopt(native(fd), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char *>(&limit),
               sizeof limit);
}

// May send fewer than n bytes, so the caller advances by the result; SOCKET_ERROR is -1, as with
// BSD sockets.
inline long sendSome(int fd, const char *data, std::size_t n) {
    return ::send(native(fd), data, static_cast<int>(n), 0);
}
// 0 means the peer ended its side in order, -1 an error or an expired limit.
inline long recvSome(int fd, char *data, std::size_t n) {
    return ::recv(native(fd), data, static_cast<int>(n), 0);
}
// The peer reads end of stream, while this side can still receive.
inline void shutdownWrite(int fd) { ::shutdown(native(fd), SD_SEND); }
inline void closeSocket(int fd) { ::closesocket(native(fd)); }
// The next close sends a reset instead of an orderly end.
inline void resetOnClose(int fd) {
    linger abortive{};
    abortive.l_onoff = 1;
    abortive.l_linger = 0;
    setsockopt(native(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&abortive),
               sizeof abortive);
}

// A timeout (0) and a failure (-1) both give false. True can also mean a hangup or error, so the
// next read may bring no data.
inline bool waitReadable(int fd, int ms) {
    WSAPOLLFD entry{};
    entry.fd = native(fd);
    entry.events = POLLRDNORM;
    return WSAPoll(&entry, 1, ms) > 0;
}

}  // namespace server_socket
}  // namespace testing_support
