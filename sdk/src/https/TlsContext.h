// One verifying TLS client context per trust setting, shared by every
// exchange, with the sessions it may resume per host and port.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

struct ssl_ctx_st;
struct ssl_session_st;
struct ssl_st;

namespace tls {

class TTlsContext {
public:
    // Trusts the PEM bundle caFile, or OpenSSL's default paths when empty.
    // Null ctx when it cannot be made (the trusted authorities did not load).
    explicit TTlsContext(const std::filesystem::path &caFile);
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

// One trust setting and the context built for it on its first use, shared
// by every exchange under that setting.
class TTrust {
public:
    // caFile is in the host's code page of now.
    explicit TTrust(std::string caFile);
    const std::string &caFile() const { return m_caFile; }
    // Null when none can be made; the next call tries again.
    std::shared_ptr<TTlsContext> context() const;

private:
    std::string m_caFile;
    std::filesystem::path m_caPath;
    mutable std::mutex m_mutex;
    mutable std::shared_ptr<TTlsContext> m_context;
    mutable std::atomic<bool> m_made{false};
};

// The context of the trust setting in effect on the calling thread.
std::shared_ptr<TTlsContext> clientContext();

}  // namespace tls
