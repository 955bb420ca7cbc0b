// cpp-httplib's servers with each connection served under ConnectionLimits:
// the head read ahead with a deadline and bounded, the body and idle kept
// connections timed, and a pool that grows with the connections.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>

#include "ConnectionLimits.h"

namespace quilvo_sim {

// Told of a head refused as too large (431), with what its request line gave.
using HeadRefused =
    std::function<void(const std::string &method, const std::string &target, int status)>;

class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(ConnectionLimits limits, HeadRefused refused = {});

private:
    bool process_and_close_socket(socket_t sock) override;

    ConnectionLimits m_limits;
    HeadRefused m_refused;
};

class GuardedTlsServer : public httplib::SSLServer {
public:
    GuardedTlsServer(const std::function<bool(SSL_CTX &)> &setup, ConnectionLimits limits,
                     HeadRefused refused = {});

private:
    bool process_and_close_socket(socket_t sock) override;

    ConnectionLimits m_limits;
    HeadRefused m_refused;
};

}  // namespace quilvo_sim
