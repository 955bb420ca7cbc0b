// One verifying TLS client context per trust setting, shared by every
// exchange, with the sessions it may resume per host and port.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

struct ssl_ctx_st;
struct ssl_session_st;
struct ssl_st;

namespace tls {

class TTlsContext {
public:
    // Null ctx when it cannot be made (the trusted authorities did not load).
    TTlsContext();
    ~TTlsContext();
    TTlsContext(const TTlsContext &) = delete;
    TTlsContext &operator=(const TTlsContext &) = delete;

    bool ok() const { return m_ctx != nullptr; }
    ssl_ctx_st *get() const { return m_ctx; }

    // A new connection object that offers the session last kept for peer
    // (host ":" port) and keeps the ones the server issues after a verified
    // handshake. Null when OpenSSL refuses.
    ssl_st *newConnection(const std::string &peer);
    // After any failure on a connection to peer: nothing of it is resumed.
    void forgetSession(const std::string &peer);
    // Whether a session of peer would be offered (for tests).
    bool holdsSession(const std::string &peer);

private:
    static int onNewSession(ssl_st *ssl, ssl_session_st *session);
    void keepSession(const std::string &peer, ssl_session_st *session);

    struct SessionFree {
        void operator()(ssl_session_st *session) const;
    };

    ssl_ctx_st *m_ctx = nullptr;
    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<ssl_session_st, SessionFree>> m_sessions;
};

// The context of the current trust setting, built on its first use; a new
// setCaFile gives a new one on the next call while exchanges in flight keep
// theirs. Null when none can be made.
std::shared_ptr<TTlsContext> clientContext();

}  // namespace tls
