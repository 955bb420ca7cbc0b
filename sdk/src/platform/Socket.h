// Stand-in for the Windows socket library over BSD sockets.
#pragma once

#include <atomic>

// Set once the socket library was started; never cleared.
extern std::atomic<bool> g_wsaStarted;

namespace platform {

inline constexpr int kInvalidSocket = -1;
// The connection-reset code callers test for.
inline constexpr int kWsaConnReset = 10054;

// Nothing to start on this system; kept so callers keep their start-up step.
int startSockets();
// Starts the socket library once for the process, whichever thread is first.
void startSocketsOnce();
int closesocket(int socket);
// The last socket error, with a reset by the peer reported as kWsaConnReset.
int lastSocketError();
// Maps an errno value the same way.
int socketErrorFrom(int errnoValue);

}  // namespace platform
