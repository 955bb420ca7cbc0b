// Idle connections kept for the next exchange with the same peer, when the
// host asked for keep-alive.
#pragma once

#include <memory>
#include <string>

#include "https/TlsContext.h"

struct ssl_st;

namespace pool {

// A connected socket and, over TLS, its established session. Closing sends
// close_notify first.
class TConnection {
public:
    TConnection() = default;
    TConnection(int socket, ssl_st *ssl, std::shared_ptr<tls::TTlsContext> context);
    ~TConnection();
    TConnection(TConnection &&other) noexcept;
    TConnection &operator=(TConnection &&other) noexcept;

    int socket() const { return m_socket; }
    ssl_st *ssl() const { return m_ssl; }
    std::shared_ptr<tls::TTlsContext> context() const { return m_context; }
    // Gives up ownership of the socket and the session.
    void release();
    // False when the peer closed it or sent bytes no request asked for.
    bool idleAndOpen() const;

private:
    void close();

    int m_socket = -1;
    ssl_st *m_ssl = nullptr;
    std::shared_ptr<tls::TTlsContext> m_context;
};

inline constexpr int kIdlePerPeer = 8;

// Goes up with every closeAll: a connection taken out before it is not
// kept when given back.
unsigned epoch();
// peer names the host, port, transport and trust setting. Keeps the
// connection for keepSeconds; the oldest idle one of the peer closes when
// kIdlePerPeer are already kept. A connection whose exchange began before
// the last closeAll (takenAt, from epoch()) is closed instead.
void giveBack(const std::string &peer, TConnection connection, int keepSeconds, unsigned takenAt);
// The most recently kept connection of the peer that is still open and
// quiet; false when there is none (stale ones are closed on the way).
bool take(const std::string &peer, TConnection &connection);
// Closes every idle connection, and those in use as they come back.
void closeAll();

}  // namespace pool
