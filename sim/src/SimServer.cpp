/*
 * Answers HTTP or HTTPS requests as the platform would and records what was asked and answered. A
 * request passes the rate limit, then the fault draw, then the dispatcher; the reply is written
 * before the record is kept and the host's callback runs. Server forwards to Impl, which holds the
 * options, the state, the HTTP server and the thread that listens for it. start loads the state,
 * prepares TLS and the handlers, and only then listens. Listening can pause for some seconds and
 * resume on a helper thread, which stop joins before it closes the listener for good.
 */
#include "SimServer.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <optional>
#include <sstream>

#include "Dispatcher.h"
#include "HttpIntake.h"
#include "ListenThread.h"
#include "RequestTarget.h"
#include "SimState.h"
#include "SimTime.h"
#include "StateFile.h"
#include "faults/FaultInjector.h"
#include "RateLimit.h"
#include "faults/FaultyReply.h"
#include "pki/TestPki.h"

namespace quilvo_sim {
namespace {

// One deleter for the three OpenSSL types; the pointer's type picks the matching free function.
struct Deleter {
    void operator()(BIO *p) const { BIO_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
};

// BIO_new_mem_buf reads the string's own bytes without a copy, so pem must outlive the returned
// BIO.
std::unique_ptr<BIO, Deleter> pemBio(const std::string &pem) {
    return std::unique_ptr<BIO, Deleter>(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
}

// Puts the leaf certificate and its key into the TLS context and checks that they belong together;
// TLS 1.2 is the lowest version accepted. The context takes its own references, so cert and key
// may be freed on return. A false result makes the HTTP server invalid, which createHttpServer
// reports.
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
    // mkstemps replaces the X's in place and creates the file, so the name is taken from here on.
    // The 4 is the length of the ".pem" suffix that stays as it is.
    int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) return "";
    close(fd);
    return pattern;
}

// A kept CA lasts years and is replaced once it has less than a month left.
const quilvo_pki::Validity kKeptCaValidity{-60L * 60, 10L * 365 * 24 * 60 * 60};
const quilvo_pki::Validity kKeptCaMargin{0, 30L * 24 * 60 * 60};

// A file that cannot be opened reads as empty text, not as an error, so a first run without CA
// files needs no case of its own.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeFile(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Flushed before the test, so that a write failing only when the buffer goes out, as on a full
    // disk, is noticed.
    return static_cast<bool>(out.flush());
}

// Fills in what request and answer tell; times, fault and delivery are the caller's to add. A
// target that does not parse is recorded under httplib's own path.
RecordedRequest recordOf(const httplib::Request &req, const Answer &answer) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.target = req.target;
    auto target = parseRequestTarget(req.target);
    rec.path = target ? target->path : req.path;
    rec.body = req.body;
    rec.headers = clientHeaders(req);
    rec.httpStatus = answer.httpStatus;
    rec.statusCode = answer.statusCode;
    rec.reply = answer.body;
    return rec;
}

}  // namespace

struct Server::Impl {
    explicit Impl(Options options) : m_options(std::move(options)), m_state(m_options) {}

    // Drops the listener before the HTTP server it refers to. With m_http null again, start may be
    // tried once more. The false result lets callers write "return fail(...)".
    bool fail(const std::string &why) {
        m_error = why;
        m_listen.reset();
        m_http.reset();
        return false;
    }

    bool createHttpServer() {
        if (!m_options.tls) {
            m_http = std::make_unique<httplib::Server>();
            return true;
        }
        try {
            std::string why;
            std::optional<quilvo_pki::KeyAndCert> ca = certificateAuthority(why);
            if (!ca) return fail(why);
            // The leaf is issued anew at each start, even under a kept CA, for localhost and the
            // two loopback addresses.
            quilvo_pki::KeyAndCert leaf =
                quilvo_pki::issueServerCertificate(*ca, {"localhost"}, {"127.0.0.1", "::1"});
            m_http = std::make_unique<httplib::SSLServer>(
                [leaf](SSL_CTX &ctx) { return useServerCertificate(ctx, leaf); });
        } catch (const std::exception &e) {
            return fail(e.what());
        }
        return m_http->is_valid() || fail("TLS set-up failed");
    }

    // Without a key path each start makes a new CA and only its certificate is written. With one,
    // the pair on disk is reused while it has at least the margin of 30 days left, else both files
    // are replaced, so clients need the new certificate.
    std::optional<quilvo_pki::KeyAndCert> certificateAuthority(std::string &why) {
        if (m_options.caKeyPemPath.empty()) {
            quilvo_pki::KeyAndCert ca = quilvo_pki::makeCertificateAuthority("quilvo-sim CA");
            if (writeCaFile(ca.certPem)) return ca;
            why = "cannot write the CA file";
            return std::nullopt;
        }
        m_caPath = m_options.caPemPath;
        quilvo_pki::KeyAndCert kept{readFile(m_options.caKeyPemPath), readFile(m_caPath)};
        if (quilvo_pki::validFor(kept, kKeptCaMargin.untilSeconds)) return kept;
        quilvo_pki::KeyAndCert ca =
            quilvo_pki::makeCertificateAuthority("quilvo-sim CA", kKeptCaValidity);
        // The certificate file is touched only once the key file has been replaced.
        if (replaceFile(m_options.caKeyPemPath, ca.keyPem, why) &&
            replaceFile(m_caPath, ca.certPem, why)) {
            return ca;
        }
        return std::nullopt;
    }

    bool writeCaFile(const std::string &pem) {
        m_caPath = m_options.caPemPath;
        if (m_caPath.empty()) {
            m_caPath = temporaryCaPath();
            // Only a file made here is owned: the destructor removes it, but never one at a path
            // the host chose.
            m_ownsCaFile = !m_caPath.empty();
        }
        return !m_caPath.empty() && writeFile(m_caPath, pem);
    }

    Answer dispatchRequest(const httplib::Request &req) {
        bool hasAuthorization = req.has_header("Authorization");
        std::string authorization = req.get_header_value("Authorization");
        // get_header_value gives an empty string for a missing header too, so the null pointer is
        // what tells "not sent" from "sent empty".
        IncomingRequest incoming{req.method, req.target,
                                 hasAuthorization ? &authorization : nullptr, req.body};
        return dispatch(m_state, m_options.timestampWindowSeconds, incoming, std::time(nullptr));
    }

    // The account's bucket; a request to no account path is not counted.
    std::optional<Answer> overTheLimit(const std::string &target) {
        if (m_options.rateLimit <= 0) return std::nullopt;
        std::optional<RequestTarget> parsed = parseRequestTarget(target);
        std::optional<AccountPath> path = parsed ? parseAccountPath(parsed->path) : std::nullopt;
        if (!path) return std::nullopt;
        // The bucket goes by the sid in the path, before dispatch looks at the request, so one
        // that dispatch then turns down has used a token as well.
        const int waitSeconds = m_rateLimit.take(path->accountSid);
        if (waitSeconds == 0) return std::nullopt;
        return Answer{429, "", "", waitSeconds};
    }

    // Faults are drawn by operation, such as "AccountInfo", whatever the account; a request to no
    // account path draws none.
    std::optional<FaultRule> drawFault(const std::string &target) {
        if (!m_options.faults) return std::nullopt;
        std::optional<RequestTarget> parsed = parseRequestTarget(target);
        std::optional<AccountPath> path = parsed ? parseAccountPath(parsed->path) : std::nullopt;
        return path ? m_options.faults->draw(path->operation) : std::nullopt;
    }

    // Wall-clock time dates the record, while the steady clock measures the latency, so a change
    // of the system clock does not distort it.
    void serve(const httplib::Request &req, httplib::Response &res) {
        std::int64_t receivedAt = wallClockMs();
        auto started = std::chrono::steady_clock::now();
        std::optional<Answer> limited = overTheLimit(req.target);
        // A request over the limit draws no fault, so it gets its plain 429.
        std::optional<FaultRule> fault = limited ? std::nullopt : drawFault(req.target);
        // When the fault replaces the answer, dispatchRequest is not called and the operation does
        // not take place; with other faults it does.
        Answer answer = limited                                 ? *limited
                        : fault && faultReplacesAnswer(*fault) ? faultAnswer(*fault)
                                                                : dispatchRequest(req);
        writeReply(req, res, answer, fault);
        RecordedRequest rec = recordOf(req, answer);
        rec.receivedAtMs = receivedAt;
        rec.latencyMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        if (fault) {
            rec.fault = describeFault(*fault);
            rec.delivery = faultDelivery(*fault, answer);
        }
        keep(std::move(rec));
    }

    // A body too large (or broken) to read is answered as httplib set it, and kept.
    void refuse(const httplib::Request &req, httplib::Response &res) {
        RecordedRequest rec = recordOf(req, Answer{res.status, "", ""});
        rec.receivedAtMs = wallClockMs();
        keep(std::move(rec));
    }

    // The callback gets the record that the state returned, not the one passed in, so that it
    // carries the id given on recording.
    void keep(RecordedRequest rec) {
        RecordedRequest kept = m_state.record(std::move(rec));
        if (m_options.onRequest) m_options.onRequest(kept);
    }

    void registerHandlers() {
        auto handler = [this](const httplib::Request &req, httplib::Response &res) {
            serve(req, res);
        };
        auto refused = [this](const httplib::Request &req, httplib::Response &res) {
            refuse(req, res);
        };
        // The pattern takes every path, so unknown ones also reach serve and are recorded instead
        // of getting httplib's own 404.
        m_http->Get(".*", handler).Options(".*", handler);
        routeWithBody(*m_http, ".*", handler, refused);
    }

    // Closes the listener and returns at once; a helper thread opens it again after the given
    // seconds. False when not listening yet, when a refusal is already running, or once stopping
    // has begun.
    bool refuseFor(int seconds) {
        std::unique_lock<std::mutex> lock(m_listenMutex);
        if (!m_listen || m_refusing || m_stopping) return false;
        // An earlier helper may have finished without being joined, and assigning over a joinable
        // thread ends the process. Joining under the lock cannot deadlock: m_refusing is false, so
        // that helper has already released it.
        if (m_reopen.joinable()) m_reopen.join();
        m_refusing = true;
        m_listen->stop();
        m_reopen = std::thread([this, seconds] { reopenAfter(seconds); });
        return true;
    }

    void reopenAfter(int seconds) {
        std::unique_lock<std::mutex> lock(m_listenMutex);
        // The wait gives up the mutex while it sleeps. Stopping cuts it short, and then the
        // listener stays closed.
        m_reopenWake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_stopping; });
        if (!m_stopping) {
            std::string why;
            // Asks for the port used before rather than the one in m_options, which may be 0 and
            // would give clients a different port.
            if (!m_listen->start(m_options.bindHost, m_listen->port(), why)) m_error = why;
        }
        m_refusing = false;
    }

    void stopListening() {
        {
            std::lock_guard<std::mutex> lock(m_listenMutex);
            // Set under the mutex so that the helper cannot miss it between its check and its
            // sleep. It is never reset, so later refusals return false.
            m_stopping = true;
        }
        m_reopenWake.notify_all();
        // Joined without the mutex, which the helper needs to wake up and finish. Only after the
        // join is the listener stopped, as the helper might otherwise open it again.
        if (m_reopen.joinable()) m_reopen.join();
        if (m_listen) m_listen->stop();
    }

    // Must stay the first member: m_rateLimit and m_state are initialised from it, and members are
    // built in the order of their declaration.
    Options m_options;
    RateLimit m_rateLimit{m_options.rateLimit};
    SimState m_state;
    std::unique_ptr<httplib::Server> m_http;
    std::unique_ptr<ListenThread> m_listen;  // serves m_http
    std::mutex m_listenMutex;                // m_listen's stops and starts
    std::condition_variable m_reopenWake;
    std::thread m_reopen;  // accepts again after a refusal
    bool m_refusing = false;
    bool m_stopping = false;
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
    // m_http marks a started server and stays set after stop, so a stopped server cannot be
    // started again.
    if (impl.m_http) {
        impl.m_error = "already started";
        return false;
    }
    std::string stateError = impl.m_state.load();
    if (!stateError.empty()) return impl.fail(stateError);
    // createHttpServer has already gone through fail when it returns false, so the error is set.
    if (!impl.createHttpServer()) return false;
    impl.registerHandlers();
    impl.m_listen = std::make_unique<ListenThread>(*impl.m_http);
    std::string why;
    if (!impl.m_listen->start(impl.m_options.bindHost, impl.m_options.port, why)) {
        return impl.fail(why);
    }
    return true;
}

bool Server::refuseConnectionsFor(int seconds) { return m_impl->refuseFor(seconds); }

void Server::stop() {
    m_impl->stopListening();
    // Flushed after listening has ended, so that the state written is the last one.
    m_impl->m_state.flush();
}

// -1 until start has got as far as making the listener, and again after a failed start.
int Server::port() const { return m_impl->m_listen ? m_impl->m_listen->port() : -1; }

std::string Server::serverAddress() const {
    return (m_impl->m_options.tls ? "https://" : "http://") + m_impl->m_options.bindHost;
}

std::string Server::caPemPath() const { return m_impl->m_options.tls ? m_impl->m_caPath : ""; }

std::string Server::error() const { return m_impl->m_error; }

std::vector<RecordedRequest> Server::requests() const { return m_impl->m_state.requests(); }

std::vector<RecordedMessage> Server::messages() const { return m_impl->m_state.messages(); }

std::vector<RecordedCall> Server::calls() const { return m_impl->m_state.calls(); }

std::vector<SubAccount> Server::subAccounts() const { return m_impl->m_state.subAccounts().all(); }

// Refers to the log inside m_impl, without the copy that requests() makes, so it must not be used
// after the Server is gone.
const RecordLog<RecordedRequest> &Server::requestLog() const {
    return m_impl->m_state.requestLog();
}

const RecordLog<RecordedMessage> &Server::messageLog() const {
    return m_impl->m_state.messageLog();
}

const RecordLog<RecordedCall> &Server::callLog() const { return m_impl->m_state.callLog(); }

}  // namespace quilvo_sim
