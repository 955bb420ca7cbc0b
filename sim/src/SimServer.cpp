#include "SimServer.h"

#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Dispatcher.h"
#include "RequestTarget.h"
#include "SimState.h"
#include "pki/TestPki.h"

namespace quilvo_sim {
namespace {

constexpr auto kReadyTimeout = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(1);

struct Deleter {
    void operator()(BIO *p) const { BIO_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
};

std::unique_ptr<BIO, Deleter> pemBio(const std::string &pem) {
    return std::unique_ptr<BIO, Deleter>(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
}

bool useServerCertificate(SSL_CTX &ctx, const quilvo_pki::KeyAndCert &leaf) {
    std::unique_ptr<X509, Deleter> cert(
        PEM_read_bio_X509(pemBio(leaf.certPem).get(), nullptr, nullptr, nullptr));
    std::unique_ptr<EVP_PKEY, Deleter> key(
        PEM_read_bio_PrivateKey(pemBio(leaf.keyPem).get(), nullptr, nullptr, nullptr));
    return cert && key && SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION) == 1 &&
           SSL_CTX_use_certificate(&ctx, cert.get()) == 1 &&
           SSL_CTX_use_PrivateKey(&ctx, key.get()) == 1 && SSL_CTX_check_private_key(&ctx) == 1;
}

std::string temporaryCaPath() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quilvo-sim-ca-XXXXXX.pem").string();
    int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) return "";
    close(fd);
    return pattern;
}

bool writeFile(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out.flush());
}

// SO_REUSEADDR only: httplib's default adds SO_REUSEPORT, with which a second
// simulator would quietly share the port of one already running (or of
// another program), each getting some of the connections.
void exclusivePortOptions(socket_t socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Why host:port cannot be bound, asked again of the system, since httplib
// keeps the reason to itself.
std::string bindFailureReason(const std::string &host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return "unknown address";
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    const int probe = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return std::strerror(errno);
    exclusivePortOptions(probe);
    const bool bound = ::bind(probe, found->ai_addr, found->ai_addrlen) == 0;
    const int error = errno;
    ::close(probe);
    if (!bound && error == EADDRINUSE) return "port already in use by another process";
    return bound ? "bind failed" : std::strerror(error);
}

RecordedRequest recordOf(const httplib::Request &req, const Answer &answer) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.target = req.target;
    auto target = parseRequestTarget(req.target);
    rec.path = target ? target->path : req.path;
    rec.body = req.body;
    for (const auto &header : req.headers) rec.headers.emplace(header.first, header.second);
    rec.httpStatus = answer.httpStatus;
    rec.statusCode = answer.statusCode;
    return rec;
}

}  // namespace

struct Server::Impl {
    explicit Impl(Options options) : m_options(std::move(options)), m_state(m_options) {}

    bool fail(const std::string &why) {
        m_error = why;
        m_http.reset();
        return false;
    }

    bool createHttpServer() {
        if (!m_options.tls) {
            m_http = std::make_unique<httplib::Server>();
            return true;
        }
        try {
            quilvo_pki::KeyAndCert ca = quilvo_pki::makeCertificateAuthority("quilvo-sim CA");
            quilvo_pki::KeyAndCert leaf =
                quilvo_pki::issueServerCertificate(ca, {"localhost"}, {"127.0.0.1", "::1"});
            if (!writeCaFile(ca.certPem)) return fail("cannot write the CA file");
            m_http = std::make_unique<httplib::SSLServer>(
                [leaf](SSL_CTX &ctx) { return useServerCertificate(ctx, leaf); });
        } catch (const std::exception &e) {
            return fail(e.what());
        }
        return m_http->is_valid() || fail("TLS set-up failed");
    }

    bool writeCaFile(const std::string &pem) {
        m_caPath = m_options.caPemPath;
        if (m_caPath.empty()) {
            m_caPath = temporaryCaPath();
            m_ownsCaFile = !m_caPath.empty();
        }
        return !m_caPath.empty() && writeFile(m_caPath, pem);
    }

    void serve(const httplib::Request &req, httplib::Response &res) {
        bool hasAuthorization = req.has_header("Authorization");
        std::string authorization = req.get_header_value("Authorization");
        IncomingRequest incoming{req.method, req.target,
                                 hasAuthorization ? &authorization : nullptr, req.body};
        Answer answer =
            dispatch(m_state, m_options.timestampWindowSeconds, incoming, std::time(nullptr));
        res.status = answer.httpStatus;
        if (!answer.body.empty()) res.set_content(answer.body, "application/xml;charset=utf-8");
        RecordedRequest rec = recordOf(req, answer);
        if (m_options.onRequest) m_options.onRequest(rec);
        m_state.record(std::move(rec));
    }

    void registerHandlers() {
        auto handler = [this](const httplib::Request &req, httplib::Response &res) {
            serve(req, res);
        };
        m_http->Get(".*", handler)
            .Post(".*", handler)
            .Put(".*", handler)
            .Delete(".*", handler)
            .Patch(".*", handler)
            .Options(".*", handler);
    }

    bool bind() {
        const std::string &host = m_options.bindHost;
        m_http->set_socket_options(exclusivePortOptions);
        if (m_options.port == 0) {
            m_port = m_http->bind_to_any_port(host);
        } else if (m_http->bind_to_port(host, m_options.port)) {
            m_port = m_options.port;
        }
        return m_port > 0;
    }

    bool waitUntilRunning() {
        auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
        while (!m_http->is_running() && !m_listenReturned) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(kPollInterval);
        }
        return m_http->is_running();
    }

    // httplib's stop() is a no-op until the listen loop runs, so wait for
    // that (or for the loop to have given up) before stopping it.
    void stopAndJoin() {
        if (!m_thread.joinable()) return;
        while (!m_listenReturned) {
            if (m_http->is_running()) {
                m_http->stop();
                break;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        m_thread.join();
    }

    Options m_options;
    SimState m_state;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    std::atomic<bool> m_listenReturned{false};
    int m_port = -1;
    std::string m_caPath;
    bool m_ownsCaFile = false;
    std::string m_error;
};

Server::Server(Options options) : m_impl(std::make_unique<Impl>(std::move(options))) {}

Server::~Server() {
    stop();
    if (m_impl->m_ownsCaFile) std::remove(m_impl->m_caPath.c_str());
}

bool Server::start() {
    Impl &impl = *m_impl;
    if (impl.m_http) {
        impl.m_error = "already started";
        return false;
    }
    std::string stateError = impl.m_state.load();
    if (!stateError.empty()) return impl.fail(stateError);
    if (!impl.createHttpServer()) return false;
    impl.registerHandlers();
    if (!impl.bind()) {
        const Options &options = impl.m_options;
        return impl.fail("cannot listen on " + options.bindHost + ":" +
                         std::to_string(options.port) + ": " +
                         bindFailureReason(options.bindHost, options.port));
    }
    impl.m_listenReturned = false;
    impl.m_thread = std::thread([&impl] {
        impl.m_http->listen_after_bind();
        impl.m_listenReturned = true;
    });
    if (impl.waitUntilRunning()) return true;
    impl.stopAndJoin();
    return impl.fail("the server did not start listening");
}

void Server::stop() { m_impl->stopAndJoin(); }

int Server::port() const { return m_impl->m_port; }

std::string Server::serverAddress() const {
    return (m_impl->m_options.tls ? "https://" : "http://") + m_impl->m_options.bindHost;
}

std::string Server::caPemPath() const { return m_impl->m_options.tls ? m_impl->m_caPath : ""; }

std::string Server::error() const { return m_impl->m_error; }

std::vector<RecordedRequest> Server::requests() const { return m_impl->m_state.requests(); }

std::vector<RecordedMessage> Server::messages() const { return m_impl->m_state.messages(); }

std::vector<RecordedCall> Server::calls() const { return m_impl->m_state.calls(); }

std::vector<SubAccount> Server::subAccounts() const { return m_impl->m_state.subAccounts().all(); }

}  // namespace quilvo_sim
