/*
 * Tries a list of addresses one after another with non-blocking connects until one succeeds, and
 * returns its socket or the reason of the last failure. Failed sockets are closed here; the
 * connected one passes to the caller.
 */
#include "https/AddressDialer.h"

namespace dial {
namespace {

// 0 once connected; otherwise the connect error (0 with the deadline passed
// counts as timed out).
int connectOne(int socket, const platform::TAddress &address, TDeadline &deadline) {
    const int started = platform::startConnect(socket, address);
    if (started != platform::kConnectPending) return started;
    short seen = 0;
    if (!deadline.waitFor(socket, platform::kWritable, &seen)) return platform::timedOutError();
    return platform::connectResult(socket, seen);
}

}  // namespace

Outcome connectFirst(
    const std::vector<platform::TAddress> &addresses, TDeadline &deadline,
    const std::function<void(int socket, const platform::TAddress &address)> &onAttempt) {
    Outcome outcome;
    bool anySocket = false;
    for (const platform::TAddress &address : addresses) {
        const int socket = platform::openStreamSocket(address);
        if (socket == platform::kInvalidSocket) {
            outcome.reason = platform::socketErrorText(platform::lastSocketError());
            continue;
        }
        anySocket = true;
        onAttempt(socket, address);
        const int error = connectOne(socket, address, deadline);
        if (error == 0) {
            outcome.socket = socket;
            return outcome;
        }
        platform::closesocket(socket);
        // The deadline is shared, so the remaining addresses would have no time left; only an
        // ordinary connect error moves on to the next one.
        if (deadline.timedOut()) {
            outcome.reason = deadline.timedOutText();
            return outcome;
        }
        outcome.reason = platform::socketErrorText(error);
    }
    // An empty address list also ends here, with noSocket true and an empty reason.
    outcome.noSocket = !anySocket;
    return outcome;
}

}  // namespace dial
