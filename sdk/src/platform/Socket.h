// The socket calls of the transport: BSD sockets on POSIX systems, Winsock 2
// on Windows. Socket handles are ints (-1 for none) on both; error numbers
// are the system's own (errno, WSAGetLastError) until socketErrorFrom gives
// the code a log line shows.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// Set once the socket library was started; never cleared.
extern std::atomic<bool> g_wsaStarted;

namespace platform {

inline constexpr int kInvalidSocket = -1;
// The connection-reset code callers test for.
inline constexpr int kWsaConnReset = 10054;
// startConnect: the connect goes on in the background.
inline constexpr int kConnectPending = -1;

// What waitSocket waits for; either or both. What it saw may add kFailed:
// an error or a hang-up.
inline constexpr short kReadable = 1;
inline constexpr short kWritable = 2;
inline constexpr short kFailed = 4;

// One resolved address: a sockaddr of its family, kept by value.
struct TAddress {
    int family = 0;
    int length = 0;
    alignas(8) unsigned char bytes[128] = {};
};

// Starts the socket library (version 2.0); nothing to start on POSIX.
int startSockets();
// Starts the socket library once for the process, whichever thread is first.
void startSocketsOnce();

// Every address host has for a TCP stream to port, IPv6 and IPv4, in the
// resolver's order; a numeric address is read as it stands, never given to
// the resolver. False with the resolver's reason when there is none.
bool resolve(const std::string &host, const std::string &port, std::vector<TAddress> &found,
             std::string &reason);
// "127.0.0.1", "::1"; empty for another family.
std::string numericAddress(const TAddress &address);

// A non-blocking TCP socket for the address's family, not inherited by child
// processes, Nagle off. kInvalidSocket on failure (lastSocketError says why).
int openStreamSocket(const TAddress &address);
// 0 when connected at once, kConnectPending while it goes on, else the error.
int startConnect(int socket, const TAddress &address);
// The outcome of a pending connect once waitSocket saw the socket ready
// (seen: what it saw): 0 or the error. Where the system reports a failed
// connect to poll, writable without kFailed is connected without asking.
int connectResult(int socket, short seen);
// 1 when the socket is ready for events (errors and hang-ups count as
// ready), 0 when waitMs (-1: no limit) passed or a signal came first. seen,
// when given, receives what was ready (kFailed when the wait itself failed).
int waitSocket(int socket, short events, int waitMs, short *seen = nullptr);
// One send or receive, as send() and recv() report it; never raises SIGPIPE.
long sendSome(int socket, const char *data, int length);
long recvSome(int socket, char *data, int length);
int closesocket(int socket);

// The calling thread's last socket error, in the system's numbering.
int lastSocketError();
void clearSocketError();
// The operation would block (or was interrupted): wait and try again.
bool wouldBlock(int error);
// The system's number for "timed out".
int timedOutError();
// The code a log line shows: a reset by the peer is kWsaConnReset on every
// system.
int socketErrorFrom(int error);
// The system's text for an error number.
std::string socketErrorText(int error);

}  // namespace platform
