/*
 * Starts the sockets once per process, closes them and turns errno into the codes callers see:
 * ECONNRESET becomes 10054, other values pass through unchanged.
 */
#include "platform/Socket.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>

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

int closesocket(int socket) { return ::close(socket); }

int lastSocketError() { return socketErrorFrom(errno); }

int socketErrorFrom(int errnoValue) {
    return errnoValue == ECONNRESET ? kWsaConnReset : errnoValue;
}

}  // namespace platform
