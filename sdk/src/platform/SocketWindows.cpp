// Winsock 2. Socket handles are kernel handles, whose values fit 32 bits on
// every Windows (as OpenSSL's own socket BIO relies on), so the transport's
// int handles carry them.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/AddressCopy.h"
#include "platform/Socket.h"

std::atomic<bool> g_wsaStarted{false};

namespace platform {
namespace {

SOCKET native(int socket) { return static_cast<SOCKET>(static_cast<unsigned>(socket)); }

int pendingError(int socket) {
    int error = 0;
    int size = sizeof error;
    if (getsockopt(native(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error),
                   &size) != 0) {
        return WSAGetLastError();
    }
    return error;
}

short seenOf(int ready, short revents) {
    if (ready < 0) return kFailed;
    short seen = 0;
    if (revents & POLLRDNORM) seen |= kReadable;
    if (revents & POLLWRNORM) seen |= kWritable;
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) seen |= kFailed;
    return seen;
}

}  // namespace

// The result is not examined: a library that did not start makes every
// later call fail with WSANOTINITIALISED, which the caller reports.
int startSockets() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 0), &data);
}

void startSocketsOnce() {
    static std::once_flag started;
    std::call_once(started, [] {
        g_wsaStarted = true;
        startSockets();
    });
}

bool resolve(const std::string &host, const std::string &port, std::vector<TAddress> &found,
             std::string &reason) {
    return resolveAddresses(host, port, found, reason, [](int result) -> std::string {
        return socketErrorText(result);
    });
}

std::string numericAddress(const TAddress &address) { return numericText(address); }

int openStreamSocket(const TAddress &address) {
    SOCKET socket = WSASocketW(address.family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                               WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    // Systems before Windows 7 SP1 know no WSA_FLAG_NO_HANDLE_INHERIT.
    if (socket == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL) {
        socket = WSASocketW(address.family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                            WSA_FLAG_OVERLAPPED);
    }
    if (socket == INVALID_SOCKET) return kInvalidSocket;
    u_long nonBlocking = 1;
    if (ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
        const int error = WSAGetLastError();
        ::closesocket(socket);
        WSASetLastError(error);
        return kInvalidSocket;
    }
    // The request follows the handshake's last flight in its own write; held
    // back for a delayed ACK, it would wait tens of milliseconds.
    const BOOL noDelay = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&noDelay),
               sizeof noDelay);
    return static_cast<int>(socket);
}

int startConnect(int socket, const TAddress &address) {
    const auto *raw = reinterpret_cast<const sockaddr *>(address.bytes);
    if (::connect(native(socket), raw, address.length) == 0) return 0;
    const int error = WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS ? kConnectPending : error;
}

// WSAPoll may not report a failed connect: the pending error is always asked.
int connectResult(int socket, short) { return pendingError(socket); }

// A refused connect shows as POLLERR or POLLHUP, without POLLOUT; either
// counts as ready so that connectResult reports it. Windows before 10
// version 2004 never signals a failed connect to WSAPoll, so a wait for
// writing also looks at the socket's pending error every slice.
int waitSocket(int socket, short events, int waitMs, short *seen) {
    constexpr int kSliceMs = 100;
    WSAPOLLFD entry{};
    entry.fd = native(socket);
    if (events & kReadable) entry.events |= POLLRDNORM;
    if (events & kWritable) entry.events |= POLLWRNORM;
    const bool writing = (events & kWritable) != 0;
    for (int left = waitMs;;) {
        const int slice = !writing ? left : left < 0 || left > kSliceMs ? kSliceMs : left;
        const int ready = WSAPoll(&entry, 1, slice);
        if (ready != 0) {
            if (seen != nullptr) *seen = seenOf(ready, entry.revents);
            return 1;
        }
        if (writing && pendingError(socket) != 0) {
            if (seen != nullptr) *seen = kFailed;
            return 1;
        }
        if (left >= 0 && (left -= slice) <= 0) return 0;
    }
}

long sendSome(int socket, const char *data, int length) {
    return ::send(native(socket), data, length, 0);
}

long recvSome(int socket, char *data, int length) {
    return ::recv(native(socket), data, length, 0);
}

int closesocket(int socket) { return ::closesocket(native(socket)); }

int lastSocketError() { return WSAGetLastError(); }

void clearSocketError() { WSASetLastError(0); }

bool wouldBlock(int error) { return error == WSAEWOULDBLOCK || error == WSAEINTR; }

int timedOutError() { return WSAETIMEDOUT; }

int socketErrorFrom(int error) { return error; }

// In English where the system has it, so log lines read alike everywhere.
std::string socketErrorText(int error) {
    char text[512];
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length = FormatMessageA(flags, nullptr, static_cast<DWORD>(error),
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text,
                                  nullptr);
    if (length == 0) {
        length = FormatMessageA(flags, nullptr, static_cast<DWORD>(error), 0, text, sizeof text,
                                nullptr);
    }
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    if (message.empty()) message = "error " + std::to_string(error);
    return message;
}

}  // namespace platform
