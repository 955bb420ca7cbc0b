// The floor: the least a client on the same OpenSSL and sockets spends on
// one account query. One SSL_CTX with the CA loaded once, verification and
// the host-name check on, SNI for a name, TCP_NODELAY, blocking sockets, the
// request bytes the library sends (signed per call), the reply read to the
// end of its Content-Length. Nothing else: no XML parse, no log, no timeout.
#pragma once

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <memory>
#include <string>

#include "BenchClient.h"
#include "Target.h"

namespace quilvo_bench {

class FloorClient : public BenchClient {
public:
    // Fresh: a new connection and a full handshake per call. Resumed: a new
    // connection offering the last session. KeptAlive: one connection for
    // every call (made again when the server closes it). Plain rows: a new
    // TCP connection per call, or one kept.
    FloorClient(Target target, Mode mode);
    ~FloorClient() override;
    bool call() override;

private:
    struct SslFree {
        void operator()(SSL *ssl) const { SSL_free(ssl); }
    };
    struct CtxFree {
        void operator()(SSL_CTX *ctx) const { SSL_CTX_free(ctx); }
    };
    struct SessionFree {
        void operator()(SSL_SESSION *session) const { SSL_SESSION_free(session); }
    };

    bool open();
    void close();
    bool exchange(const std::string &request, bool &stale);
    int writeAll(const char *data, std::size_t size);
    long readSome(char *buffer, std::size_t room);
    std::string requestText() const;

    Target m_target;
    Mode m_mode;
    std::string m_host;  // without the scheme
    std::string m_hostHeader;
    bool m_numeric = false;
    std::unique_ptr<SSL_CTX, CtxFree> m_ctx;
    std::unique_ptr<SSL, SslFree> m_ssl;
    std::unique_ptr<SSL_SESSION, SessionFree> m_session;
    int m_socket = -1;
    sockaddr_storage m_address{};
    socklen_t m_addressSize = 0;
};

}  // namespace quilvo_bench
