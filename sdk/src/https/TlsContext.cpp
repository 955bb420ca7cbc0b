#include "https/TlsContext.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "https/PemFile.h"
#include "https/SystemTrust.h"
#include "https/TransportSettings.h"
#include "platform/FilePath.h"

namespace tls {
namespace {

using StorePtr = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;

// Parsing a system bundle costs tens of milliseconds of CPU: it is done once
// per context, never per exchange.
StorePtr loadTrustStore(const std::filesystem::path &caFile) {
    StorePtr store(X509_STORE_new(), X509_STORE_free);
    if (!store) return store;
    const bool loaded =
        caFile.empty() ? loadSystemTrust(store.get()) : addPemFile(store.get(), caFile);
    if (!loaded || !refuseSystemDistrust(store.get())) store.reset();
    return store;
}

// The peer key travels with each connection so the session callback knows
// whose session arrived.
struct Owner {
    TTlsContext *context;
    std::string peer;
};

void freeOwner(void *, void *owner, CRYPTO_EX_DATA *, int, long, void *) {
    delete static_cast<Owner *>(owner);
}

int ownerIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, freeOwner);
    return index;
}

}  // namespace

void TTlsContext::SessionFree::operator()(ssl_session_st *session) const {
    SSL_SESSION_free(session);
}

TTlsContext::TTlsContext(const std::filesystem::path &caFile) {
    startTls();
    StorePtr trusted = loadTrustStore(caFile);
    if (!trusted) return;
    m_ctx = SSL_CTX_new(TLS_client_method());
    if (m_ctx == nullptr) return;
    SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_store(m_ctx, trusted.release());
    // Sessions live in this object's own map, keyed by host and port; the
    // internal cache keys by server id and would mix peers.
    SSL_CTX_set_session_cache_mode(m_ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(m_ctx, onNewSession);
    // A record's header and its body in one read, and a flight of
    // handshake records too: half the reads. What is read ahead is seen by
    // SSL_has_pending, which the callers ask before they wait.
    SSL_CTX_set_read_ahead(m_ctx, 1);
}

TTlsContext::~TTlsContext() {
    m_sessions.clear();
    SSL_CTX_free(m_ctx);
}

ssl_st *TTlsContext::newConnection(const std::string &peer) {
    SSL *ssl = SSL_new(m_ctx);
    if (ssl == nullptr) return nullptr;
    auto owner = std::make_unique<Owner>(Owner{this, peer});
    if (SSL_set_ex_data(ssl, ownerIndex(), owner.get()) != 1) {
        SSL_free(ssl);
        return nullptr;
    }
    owner.release();
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto kept = m_sessions.find(peer);
    if (kept != m_sessions.end()) SSL_set_session(ssl, kept->second.get());
    return ssl;
}

void TTlsContext::forgetSession(const std::string &peer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions.erase(peer);
}

bool TTlsContext::holdsSession(const std::string &peer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions.count(peer) != 0;
}

// Called by OpenSSL with a session it has finished (TLS 1.2) or a ticket the
// server sent after the handshake (TLS 1.3). Returning 1 takes its reference.
int TTlsContext::onNewSession(ssl_st *ssl, ssl_session_st *session) {
    const auto *owner = static_cast<const Owner *>(SSL_get_ex_data(ssl, ownerIndex()));
    if (owner == nullptr || SSL_get_verify_result(ssl) != X509_V_OK ||
        SSL_SESSION_is_resumable(session) != 1) {
        return 0;
    }
    owner->context->keepSession(owner->peer, session);
    return 1;
}

void TTlsContext::keepSession(const std::string &peer, ssl_session_st *session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions[peer].reset(session);
}

TTrust::TTrust(std::string caFile)
    : m_caFile(std::move(caFile)), m_caPath(platform::hostPath(m_caFile)) {}

// Contexts are never destroyed after OpenSSL's own clean-up at exit: the
// settings that hold the last trust are never destroyed either.
std::shared_ptr<TTlsContext> TTrust::context() const {
    // Once made, the context never changes: no lock on the way to it.
    if (m_made.load(std::memory_order_acquire)) return m_context;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_context) {
        auto made = std::make_shared<TTlsContext>(m_caPath);
        if (made->ok()) {
            m_context = std::move(made);
            m_made.store(true, std::memory_order_release);
        }
    }
    return m_context;
}

std::shared_ptr<TTlsContext> clientContext() { return transport::inEffect()->trust->context(); }

}  // namespace tls
