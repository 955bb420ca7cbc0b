// A TCP (or TLS) server on 127.0.0.1 (or ::1) that plays a fixed script to every
// connection, so a client test can be given exactly the bytes and the timing
// it needs: a partial reply, a pause between pieces, a slow drip, a close
// without answer, a connection that never answers.
//
//   ScriptedServer server(Script().send("HTTP/1.1 200 OK\r\n").pause(50).send("\r\n"));
//   ... connect to 127.0.0.1:server.port() ...
//   EXPECT_NE(std::string::npos, server.lastRequest().find("POST "));
//
// Header-only; link OpenSSL::SSL and Threads::Threads. Connections are served
// one after the other on the server's own thread. Every wait is bounded and
// ends early when the server is destroyed.
#pragma once

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/ServerSocket.h"

namespace testing_support {

// What the server does after it has read a request. An empty script closes
// the connection without an answer; every script ends with a close.
class Script {
public:
    enum class Kind { Send, Pause, Drip, Hold, CloseWrite, Reset };
    struct Step {
        Kind kind;
        std::string bytes;
        int ms;
    };

    // Sends the bytes at once.
    Script &send(std::string bytes) { return add({Kind::Send, std::move(bytes), 0}); }
    // Waits before the next step.
    Script &pause(int ms) { return add({Kind::Pause, "", ms}); }
    // Sends the bytes one at a time, intervalMs apart.
    Script &drip(std::string bytes, int intervalMs) {
        return add({Kind::Drip, std::move(bytes), intervalMs});
    }
    // Keeps the connection open for ms, or until the client closes it.
    Script &hold(int ms) { return add({Kind::Hold, "", ms}); }
    // Half-closes: the client sees the end of the stream (for TLS, without a
    // close_notify) while the server still holds the connection.
    Script &closeWrite() { return add({Kind::CloseWrite, "", 0}); }
    // Ends the connection with a reset (TCP RST, no TLS close_notify).
    Script &reset() { return add({Kind::Reset, "", 0}); }
    // Never answers: keeps the connection open until the client closes it or
    // the server is destroyed.
    Script &holdUntilStopped() { return hold(INT_MAX); }
    // Plays the script for each of up to `requests` requests on one
    // connection, as a server that keeps connections alive.
    Script &perConnection(int requests) {
        m_requestsPerConnection = requests;
        return *this;
    }
    // On a kept connection, reads the request after the first `answered`
    // ones and closes without an answer: a server that drops an idle
    // connection just as a request arrives.
    Script &silentAfter(int answered) {
        m_answeredPerConnection = answered;
        return *this;
    }
    // Reads no request before playing (for a client still sending).
    Script &skipRequest() {
        m_readRequest = false;
        return *this;
    }

    const std::vector<Step> &steps() const { return m_steps; }
    bool readsRequest() const { return m_readRequest; }
    int requestsPerConnection() const { return m_requestsPerConnection; }
    int answeredPerConnection() const { return m_answeredPerConnection; }

private:
    Script &add(Step step) {
        m_steps.push_back(std::move(step));
        return *this;
    }
    std::vector<Step> m_steps;
    bool m_readRequest = true;
    int m_requestsPerConnection = 1;
    int m_answeredPerConnection = INT_MAX;
};

// A PEM private key and certificate (chain) for the TLS variant.
struct TlsIdentity {
    std::string keyPem;
    std::string certPem;
    int maxTlsVersion = 0;  // e.g. TLS1_2_VERSION; 0 for the highest
};

// The loopback address the server listens on.
enum class Loopback { V4, V6 };

class ScriptedServer {
public:
    // The bounded request read: at most this many bytes, this long.
    static constexpr std::size_t kRequestCap = 65536;
    static constexpr int kRequestWaitMs = 3000;

    explicit ScriptedServer(Script script, Loopback where = Loopback::V4)
        : m_script(std::move(script)) {
        start(where);
    }
    ScriptedServer(Script script, const TlsIdentity &identity, Loopback where = Loopback::V4)
        : m_script(std::move(script)) {
        m_ctx.reset(makeServerContext(identity));
        start(where);
    }
    ~ScriptedServer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_listener >= 0) server_socket::closeSocket(m_listener);
    }
    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

    int port() const { return m_port; }

    // Requests served so far: one per connection unless the script serves
    // several on each (perConnection).
    int connections() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_requests.size());
    }
    // The bytes read before each play of the script, in order.
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    std::string lastRequest() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests.empty() ? std::string() : m_requests.back();
    }
    // TLS: the server name the client sent in its last completed handshake
    // ("" when it sent none), and how many handshakes failed.
    std::string sniName() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sniName;
    }
    // Connections that got as far as their first request.
    int connectionsAccepted() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_accepted;
    }
    int handshakeFailures() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handshakeFailures;
    }

private:
    struct CtxFree {
        void operator()(SSL_CTX *ctx) const { SSL_CTX_free(ctx); }
    };
    struct SslFree {
        void operator()(SSL *ssl) const { SSL_free(ssl); }
    };

    // One accepted connection, plain or TLS.
    struct Peer {
        int fd = -1;
        std::unique_ptr<SSL, SslFree> ssl;

        // Bytes written, or -1.
        long write(const char *data, std::size_t n) {
            if (ssl) return SSL_write(ssl.get(), data, static_cast<int>(n));
            return server_socket::sendSome(fd, data, n);
        }
        long read(char *data, std::size_t n) {
            if (ssl) return SSL_read(ssl.get(), data, static_cast<int>(n));
            return server_socket::recvSome(fd, data, n);
        }
        bool pending() const { return ssl && SSL_pending(ssl.get()) > 0; }
        bool reset = false;
    };

    using Clock = std::chrono::steady_clock;

    static SSL_CTX *makeServerContext(const TlsIdentity &identity) {
        std::unique_ptr<SSL_CTX, CtxFree> ctx(SSL_CTX_new(TLS_server_method()));
        std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(
            BIO_new_mem_buf(identity.keyPem.data(), static_cast<int>(identity.keyPem.size())),
            BIO_free);
        std::unique_ptr<BIO, decltype(&BIO_free)> certBio(
            BIO_new_mem_buf(identity.certPem.data(), static_cast<int>(identity.certPem.size())),
            BIO_free);
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
            PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
        std::unique_ptr<X509, decltype(&X509_free)> cert(
            PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr), X509_free);
        if (!ctx || !key || !cert || SSL_CTX_use_certificate(ctx.get(), cert.get()) != 1 ||
            SSL_CTX_use_PrivateKey(ctx.get(), key.get()) != 1) {
            throw std::runtime_error("ScriptedServer: unusable TLS key or certificate");
        }
        if (identity.maxTlsVersion != 0) {
            SSL_CTX_set_max_proto_version(ctx.get(), identity.maxTlsVersion);
        }
        return ctx.release();
    }

    void start(Loopback where) {
        const bool v6 = where == Loopback::V6;
        m_listener = server_socket::listenLoopback(v6, &m_port);
        if (m_listener < 0) {
            throw std::runtime_error(v6 ? "ScriptedServer: cannot listen on ::1"
                                        : "ScriptedServer: cannot listen on 127.0.0.1");
        }
        m_thread = std::thread([this] { run(); });
    }

    void run() {
        server_socket::ignoreBrokenPipesOnThisThread();
        while (!m_stop) {
            if (!waitReadable(m_listener, 20)) continue;
            const int fd = server_socket::acceptOne(m_listener);
            if (fd >= 0) serve(fd);
        }
    }

    void serve(int fd) {
        server_socket::limitBlockingCalls(fd, kRequestWaitMs);
        Peer peer;
        peer.fd = fd;
        if (!m_ctx || handshake(peer)) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_accepted;
            }
            for (int n = 0; n < m_script.requestsPerConnection() && !m_stop; ++n) {
                const std::string request = m_script.readsRequest() ? readRequest(peer) : "";
                if (n > 0 && request.empty()) break;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_requests.push_back(request);
                }
                if (n >= m_script.answeredPerConnection() || !play(peer)) break;
            }
            if (peer.ssl && !peer.reset) SSL_shutdown(peer.ssl.get());
        }
        peer.ssl.reset();
        server_socket::closeSocket(fd);
    }

    bool handshake(Peer &peer) {
        peer.ssl.reset(SSL_new(m_ctx.get()));
        SSL_set_fd(peer.ssl.get(), peer.fd);
        const bool accepted = SSL_accept(peer.ssl.get()) == 1;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!accepted) {
            ++m_handshakeFailures;
            ERR_clear_error();
            return false;
        }
        const char *name = SSL_get_servername(peer.ssl.get(), TLSEXT_NAMETYPE_host_name);
        m_sniName = name != nullptr ? name : "";
        return true;
    }

    // Up to the blank line and the Content-Length body, within the caps.
    std::string readRequest(Peer &peer) {
        std::string request;
        const auto until = Clock::now() + std::chrono::milliseconds(kRequestWaitMs);
        char chunk[4096];
        while (!m_stop && request.size() < kRequestCap && !requestComplete(request) &&
               Clock::now() < until) {
            if (!peer.pending() && !waitReadable(peer.fd, 20)) continue;
            const std::size_t room = std::min(sizeof chunk, kRequestCap - request.size());
            const long got = peer.read(chunk, room);
            if (got <= 0) break;
            request.append(chunk, static_cast<std::size_t>(got));
        }
        return request;
    }

    static bool requestComplete(const std::string &request) {
        const std::size_t blank = request.find("\r\n\r\n");
        if (blank == std::string::npos) return false;
        std::string head = request.substr(0, blank);
        std::transform(head.begin(), head.end(), head.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::size_t field = head.find("\r\ncontent-length:");
        const long long body =
            field == std::string::npos ? 0 : std::atoll(head.c_str() + field + 17);
        return static_cast<long long>(request.size() - blank - 4) >= body;
    }

    // False once the client has gone.
    bool play(Peer &peer) {
        for (const Script::Step &step : m_script.steps()) {
            bool open = true;
            switch (step.kind) {
                case Script::Kind::Send:
                    open = writeAll(peer, step.bytes.data(), step.bytes.size());
                    break;
                case Script::Kind::Pause:
                    sleepMs(step.ms);
                    break;
                case Script::Kind::Drip:
                    for (std::size_t i = 0; open && i < step.bytes.size() && !m_stop; ++i) {
                        open = writeAll(peer, &step.bytes[i], 1);
                        sleepMs(step.ms);
                    }
                    break;
                case Script::Kind::Hold:
                    open = holdOpen(peer, step.ms);
                    break;
                case Script::Kind::CloseWrite:
                    server_socket::shutdownWrite(peer.fd);
                    break;
                case Script::Kind::Reset:
                    server_socket::resetOnClose(peer.fd);
                    peer.reset = true;
                    open = false;
                    break;
            }
            if (!open || m_stop) return false;
        }
        return true;
    }

    static bool writeAll(Peer &peer, const char *data, std::size_t n) {
        for (std::size_t done = 0; done < n;) {
            const long wrote = peer.write(data + done, n - done);
            if (wrote <= 0) return false;
            done += static_cast<std::size_t>(wrote);
        }
        return true;
    }

    // False when the client closed the connection meanwhile.
    bool holdOpen(Peer &peer, int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        char sink[4096];
        while (!m_stop && Clock::now() < until) {
            if (!waitReadable(peer.fd, 20)) continue;
            if (peer.read(sink, sizeof sink) <= 0) return false;
        }
        return true;
    }

    void sleepMs(int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (!m_stop && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
        }
    }

    static bool waitReadable(int fd, int ms) { return server_socket::waitReadable(fd, ms); }

    Script m_script;
    std::unique_ptr<SSL_CTX, CtxFree> m_ctx;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::string m_sniName;
    int m_handshakeFailures = 0;
    int m_accepted = 0;
};

}  // namespace testing_support
