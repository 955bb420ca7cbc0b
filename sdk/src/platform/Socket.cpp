#include "platform/Socket.h"

#include <unistd.h>

#include <cerrno>

bool g_wsaStarted = false;

namespace platform {

int startSockets() { return 0; }

int closesocket(int socket) { return ::close(socket); }

int lastSocketError() { return socketErrorFrom(errno); }

int socketErrorFrom(int errnoValue) {
    return errnoValue == ECONNRESET ? kWsaConnReset : errnoValue;
}

}  // namespace platform
