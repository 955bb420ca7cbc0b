#include "https/THttpClient.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <cstring>

#include "https/AddressDialer.h"
#include "https/ConnectionPool.h"
#include "https/ProxyTunnel.h"
#include "https/ReplyScanner.h"
#include "https/ResolverCache.h"
#include "https/TlsContext.h"
#include "https/TlsSession.h"
#include "https/TransportSettings.h"
#include "log/Log.h"
#include "platform/Socket.h"
#include "text/SecretBlanking.h"

namespace {

constexpr int kReceiveBuffer = 1048576;
constexpr int kLoggedRequestLimit = 2048;

// "[::1]" names the address "::1"; the brackets only keep its colons apart
// from the port's in the URL and the Host header.
std::string withoutBrackets(const std::string &host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        return host.substr(1, host.size() - 2);
    }
    return host;
}

void logReason(const char *method, const std::string &reason) {
    QX_LOG(3, kTagRest, "%s,reason=%s", method, reason.c_str());
}

}  // namespace

void THttpClient::SslFree::operator()(ssl_st *ssl) const { SSL_free(ssl); }

// The reply as it arrives: grown as bytes come, never beyond the cap, and
// never filled beyond what was received.
class THttpClient::TReceived {
public:
    // Room for the next read (always leaving a byte for the terminator); 0
    // once the cap is reached.
    int room() {
        if (m_size + 1 >= m_capacity && m_capacity < kReceiveBuffer) grow();
        return static_cast<int>(m_capacity - 1 - m_size);
    }
    char *end() { return m_data.get() + m_size; }
    void add(int bytes) { m_size += static_cast<std::size_t>(bytes); }
    const char *data() const { return m_data.get(); }
    // The bytes received, followed by a zero byte.
    const char *text() {
        if (!m_data) grow();
        m_data[m_size] = '\0';
        return m_data.get();
    }
    std::size_t size() const { return m_size; }
    TReplyScanner &scanner() { return m_scanner; }
    const TReplyScanner &scannerView() const { return m_scanner; }

private:
    static constexpr std::size_t kFirstCapacity = 4096;

    void grow() {
        std::size_t capacity = m_capacity == 0 ? kFirstCapacity : m_capacity * 2;
        if (capacity > static_cast<std::size_t>(kReceiveBuffer)) capacity = kReceiveBuffer;
        std::unique_ptr<char[]> bigger(new char[capacity]);
        if (m_size > 0) std::memcpy(bigger.get(), m_data.get(), m_size);
        m_data = std::move(bigger);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    TReplyScanner m_scanner;
};

THttpClient::THttpClient(const char *host, int port, bool isHttps)
    : m_settings(transport::inEffect()),
      m_poolEpoch(pool::epoch()),
      m_hostName(host != nullptr ? host : ""),
      m_resolveName(withoutBrackets(m_hostName)),
      m_sessionPeer(m_resolveName + ":" + std::to_string(port)),
      m_port(port),
      m_isHttps(isHttps) {
    platform::startSocketsOnce();
}

THttpClient::~THttpClient() {
    if (m_reusable && m_socket != -1) {
        pool::giveBack(idleKey(), pool::TConnection(m_socket, m_ssl.release(), m_tls),
                       m_settings->keepAliveSeconds, m_poolEpoch);
        return;
    }
    // close_notify must go out before the socket closes: once closed, its
    // number may already belong to another file or connection.
    if (m_ssl && m_socket != -1 && SSL_is_init_finished(m_ssl.get())) SSL_shutdown(m_ssl.get());
    closeSocket();
    releaseTls();
}

bool THttpClient::keepsAlive() { return transport::inEffect()->keepAliveSeconds > 0; }

bool THttpClient::SynHttpRequestData(const char *request, int length, THttpResponse &response) {
    m_message.clear();
    m_reason.clear();
    m_reusable = false;
    m_reach = Reach::NotSent;
    m_proxy = m_settings->proxy;
    if (m_isHttps) m_tls = m_settings->trust->context();
    const std::string cport = std::to_string(m_port);
    const std::string hostPort = m_hostName + ":" + cport;
    // A plain request through a proxy carries the proxy's credentials.
    const std::string forProxy =
        viaProxy() && !m_isHttps
            ? proxy::withAuthorization(request, static_cast<std::size_t>(length),
                                       m_proxy.authorization)
            : std::string();
    if (!forProxy.empty()) {
        request = forProxy.data();
        length = static_cast<int>(forProxy.size());
    }
    if (keptAlive() && takeIdleConnection()) {
        m_deadline.start(timeLimitMs());
        const Attempt attempt = sendAndReceive(request, length, response, true);
        if (attempt != Attempt::Stale) return finish(attempt, hostPort);
        m_reason.clear();
        m_reach = Reach::NotSent;
        closeSocket();
        releaseTls();
        if (m_isHttps) m_tls = m_settings->trust->context();
    }
    if (!connectToPeer(hostPort, cport)) return false;
    if (m_isHttps && viaProxy()) {
        const Tunnel tunnel = openTunnel(hostPort, response);
        if (tunnel != Tunnel::Open) return tunnel == Tunnel::Refused;
    }

    std::string reason;
    if (m_isHttps && !handshake(reason)) {
        const bool failed = fail("ssl connect to " + hostPort + " error", reason);
        releaseTls();
        return failed;
    }
    return finish(sendAndReceive(request, length, response, false), hostPort);
}

// Bytes this client handed to the socket so far: TLS counts its records.
unsigned long long THttpClient::bytesOnWire() const {
    if (!tlsActive()) return m_plainWritten;
    return BIO_number_written(SSL_get_wbio(m_ssl.get()));
}

// Idle connections are kept apart by transport, peer, proxy and trust
// setting: one verified under other authorities is never reused.
std::string THttpClient::idleKey() const {
    std::string key = (m_isHttps ? "https://" : "http://") + m_sessionPeer;
    if (viaProxy()) key += "@proxy=" + m_proxy.hostPort();
    if (m_isHttps) key += "#" + std::to_string(reinterpret_cast<std::uintptr_t>(m_tls.get()));
    return key;
}

bool THttpClient::takeIdleConnection() {
    if (m_isHttps && !m_tls) return false;
    pool::TConnection idle;
    if (!pool::take(idleKey(), idle)) return false;
    m_socket = idle.socket();
    m_ssl.reset(idle.ssl());
    idle.release();
    return true;
}

// On a reused connection (reused) a request of which no byte left is always
// dialled again; one that may have left only when it may be sent twice
// (m_resendOnStale) and no byte of the reply came. Nothing is decoded or
// logged of a reply then.
THttpClient::Attempt THttpClient::sendAndReceive(const char *request, int length,
                                                 THttpResponse &response, bool reused) {
    const unsigned long long before = bytesOnWire();
    const int sent = sendHttpRequestData(request, length);
    const bool left = bytesOnWire() != before;
    if (left) m_reach = Reach::MaybeSent;
    // A failed send has logged its own lines.
    if (sent < 0) return reused && (!left || m_resendOnStale) ? Attempt::Stale : Attempt::SendFailed;
    TReceived received;
    const ReplyEnd end = receive(received);
    if (reused && m_resendOnStale && received.size() == 0 && end != ReplyEnd::TimedOut) {
        return Attempt::Stale;
    }
    if (left && isAnswer(end, received)) m_reach = Reach::Answered;
    return recvHttpResponse(received, response) < 0 ? Attempt::TimedOut : Attempt::Done;
}

// A reply read to its framed end, to the cap, or to the server's close when
// it frames no body; a reset or a reply cut short is none.
bool THttpClient::isAnswer(ReplyEnd end, const TReceived &received) {
    if (end == ReplyEnd::Complete || end == ReplyEnd::Capped) return true;
    return end == ReplyEnd::Closed && received.scannerView().endsAtClose();
}

bool THttpClient::finish(Attempt attempt, const std::string &hostPort) {
    switch (attempt) {
        case Attempt::Done:
            return true;
        case Attempt::TimedOut:
            return fail("receive from " + hostPort + " error", m_deadline.timedOutText());
        default:
            return abandon();
    }
}

// The server itself, or the proxy when there is one.
bool THttpClient::connectToPeer(const std::string &hostPort, const std::string &cport) {
    if (!viaProxy()) return connectToHost(m_resolveName, hostPort, cport);
    return connectToHost(m_proxy.resolveName, "proxy " + m_proxy.hostPort(),
                         std::to_string(m_proxy.port));
}

// Resolves the name and connects to the first of its addresses that accepts.
bool THttpClient::connectToHost(const std::string &name, const std::string &hostPort,
                                const std::string &cport) {
    std::shared_ptr<const resolve::TAddresses> found;
    std::string reason;
    if (!resolve::lookUp(name, cport, found, reason)) {
        return fail("get address info error for " + hostPort, reason);
    }

    // The bound covers connect to the last byte of the reply, not the resolve.
    m_deadline.start(timeLimitMs());
    const dial::Outcome outcome =
        dial::connectFirst(*found, m_deadline, [&](int socket, const platform::TAddress &address) {
            if (logLevel() <= 2) return;
            m_message = "connect to " + hostPort;
            QX_LOG(2, kTagRest, "THttpClient::SynHttpRequestData,%s,rest ip=%s,m_socket=%d",
                   m_message.c_str(), platform::numericAddress(address).c_str(), socket);
        });
    m_socket = outcome.socket;
    if (outcome.noSocket) return fail("create socket error", outcome.reason);
    if (m_socket == -1) {
        resolve::forget(name, cport);
        return fail("connect to " + hostPort + " error", outcome.reason);
    }
    return true;
}

// The tunnel to target through the proxy, over the connection to the proxy.
// Nothing of TLS has started yet, so the request and the reply are plain.
THttpClient::Tunnel THttpClient::openTunnel(const std::string &target, THttpResponse &response) {
    const std::string request = proxy::connectRequest(target, m_proxy.authorization);
    // A failed send has logged its own lines.
    if (sendHttpRequestData(request.data(), static_cast<int>(request.size())) != 0) {
        abandon();
        return Tunnel::Failed;
    }
    const std::string proxyName = "proxy " + m_proxy.hostPort();
    std::string head;
    std::string reason;
    if (!readProxyReplyHead(head, reason)) {
        fail("receive from " + proxyName + " error", reason);
        return Tunnel::Failed;
    }
    std::string statusLine;
    const int status = proxy::replyStatus(head, statusLine);
    if (status == 0) {
        fail("CONNECT " + target + " through " + proxyName + " error",
             "the proxy's reply is not HTTP");
        return Tunnel::Failed;
    }
    if (status / 100 != 2) {
        m_reason = statusLine;
        QX_LOG(3, kTagRest, "THttpClient::SynHttpRequestData,%s refused CONNECT %s: %s",
               proxyName.c_str(), target.c_str(), statusLine.c_str());
        response.setStatusCode(status);
        abandon();
        return Tunnel::Refused;
    }
    if (proxy::headEnd(head) != head.size()) {
        fail("CONNECT " + target + " through " + proxyName + " error",
             "the proxy sent bytes after its reply");
        return Tunnel::Failed;
    }
    return Tunnel::Open;
}

// Reads up to the end of the proxy's reply head, within the exchange's time.
bool THttpClient::readProxyReplyHead(std::string &head, std::string &reason) {
    char buffer[4096];
    while (proxy::headEnd(head) == std::string::npos) {
        if (head.size() >= proxy::kMaxReplyHead) {
            reason = "the proxy's reply head is too long";
            return false;
        }
        if (!m_deadline.waitFor(m_socket, platform::kReadable)) {
            reason = m_deadline.timedOutText();
            return false;
        }
        const IoStep step = readOnce(buffer, sizeof buffer);
        if (step.retryOn != 0) continue;
        if (step.result <= 0) {
            reason = stepReason(step);
            return false;
        }
        head.append(buffer, static_cast<std::size_t>(step.result));
    }
    return true;
}

// Every failure of the exchange but the send's ends here: its line, then the
// reason, then the socket closed.
bool THttpClient::fail(const std::string &message, const std::string &reason) {
    m_message = message;
    m_reason = reason;
    QX_LOG(3, kTagRest, "THttpClient::SynHttpRequestData,%s", m_message.c_str());
    logReason("THttpClient::SynHttpRequestData", reason);
    return abandon();
}

// No session of a failed exchange is offered again.
bool THttpClient::abandon() {
    if (m_tls) m_tls->forgetSession(m_sessionPeer);
    m_reusable = false;
    closeSocket();
    return false;
}

void THttpClient::closeSocket() {
    if (m_socket == -1) return;
    platform::closesocket(m_socket);
    m_socket = -1;
}

void THttpClient::releaseTls() {
    m_ssl.reset();
    m_tls.reset();
}

// A result of 0 from SSL_connect is a failed handshake as much as a negative one.
bool THttpClient::handshake(std::string &reason) {
    if (m_tls) m_ssl.reset(m_tls->newConnection(m_sessionPeer));
    if (!m_ssl || !tls::bindSession(m_ssl.get(), m_socket, m_resolveName)) {
        reason = "TLS set-up failed";
        return false;
    }
    ERR_clear_error();
    for (;;) {
        const int result = SSL_connect(m_ssl.get());
        if (result == 1) {
            if (SSL_session_reused(m_ssl.get()) == 1) {
                QX_LOG(4, kTagRest, "THttpClient::SynHttpRequestData,ssl session reused");
            }
            return true;
        }
        const IoStep step = tlsStep(result);
        if (step.retryOn == 0) {
            reason = stepReason(step);
            return false;
        }
        if (!m_deadline.waitFor(m_socket, step.retryOn)) {
            reason = m_deadline.timedOutText();
            return false;
        }
    }
}

THttpClient::IoStep THttpClient::plainStep(long result, short retryOn) {
    const int saved = platform::lastSocketError();
    if (result > 0) return {static_cast<int>(result), 0, 0, 0};
    if (result < 0 && platform::wouldBlock(saved)) return {-1, retryOn, 0, saved};
    return {static_cast<int>(result), 0, platform::socketErrorFrom(saved), result < 0 ? saved : 0};
}

// TLS may need to read to write and write to read; both just wait and retry.
THttpClient::IoStep THttpClient::tlsStep(int result) const {
    const int saved = platform::lastSocketError();
    if (result > 0) return {result, 0, 0, 0};
    const int error = SSL_get_error(m_ssl.get(), result);
    if (error == SSL_ERROR_WANT_READ) return {result, platform::kReadable, error, saved};
    if (error == SSL_ERROR_WANT_WRITE) return {result, platform::kWritable, error, saved};
    return {result, 0, error, saved};
}

std::string THttpClient::stepReason(const IoStep &step) const {
    if (m_deadline.timedOut()) return m_deadline.timedOutText();
    if (tlsActive()) return tls::failureReason(m_ssl.get(), step.error, step.savedErrno);
    if (step.savedErrno != 0) return platform::socketErrorText(step.savedErrno);
    return "connection closed by the server";
}

THttpClient::IoStep THttpClient::writeOnce(const char *data, int length) {
    platform::clearSocketError();
    if (tlsActive()) return tlsStep(SSL_write(m_ssl.get(), data, length));
    const IoStep step = plainStep(platform::sendSome(m_socket, data, length), platform::kWritable);
    if (step.result > 0) m_plainWritten += static_cast<unsigned>(step.result);
    return step;
}

THttpClient::IoStep THttpClient::readOnce(char *buffer, int room) {
    platform::clearSocketError();
    if (tlsActive()) return tlsStep(SSL_read(m_ssl.get(), buffer, room));
    return plainStep(platform::recvSome(m_socket, buffer, room), platform::kReadable);
}

// 0 when all was sent; -1 on failure or timeout; kWsaConnReset when the peer
// reset a plain connection (its reply may still be readable).
int THttpClient::sendHttpRequestData(const char *data, int length) {
    if (length < kLoggedRequestLimit && logLevel() > 4) {
        QX_LOG(4, kTagRest,
               "THttpClient::sendHttpRequestData,m_socket=%d,msglen=%d,outputData={%s}"
               "\r\n\r\n\r\n\r\n",
               m_socket, length, loggedRequest(data, static_cast<std::size_t>(length)).c_str());
    }
    // Written at once; waited for only when a write would block.
    int sent = 0;
    while (sent < length) {
        IoStep step = writeOnce(data + sent, length - sent);
        if (step.result > 0) {
            sent += step.result;
            continue;
        }
        if (step.retryOn == 0) return reportSendFailure(step);
        if (!m_deadline.waitFor(m_socket, step.retryOn)) {
            step.error = tlsActive() ? step.error : platform::timedOutError();
            return reportSendFailure(step);
        }
    }
    return 0;
}

int THttpClient::reportSendFailure(const IoStep &step) {
    const std::string reason = stepReason(step);
    m_reason = reason;
    if (tlsActive()) {
        m_message = "send https message eroor";
        QX_LOG(3, kTagRest, "THttpClient::sendHttpRequestData,%s,err=%d", m_message.c_str(),
               step.error);
        logReason("THttpClient::sendHttpRequestData", reason);
        return -1;
    }
    m_message = "send http message eroor";
    QX_LOG(3, kTagRest, "THttpClient::sendHttpRequestData,len=%d,%s,Error=%d", step.result,
           m_message.c_str(), step.error);
    logReason("THttpClient::sendHttpRequestData", reason);
    return step.error == platform::kWsaConnReset ? platform::kWsaConnReset : -1;
}

// Reads until the reply is complete, the server closes, the cap is reached
// or the time runs out.
THttpClient::ReplyEnd THttpClient::receive(TReceived &received) {
    TReplyScanner &scanner = received.scanner();
    // The reply follows the request only after the server's turn, so the
    // first read waits; after bytes came, the next read is tried at once and
    // waits only when it would block.
    short events = m_ssl && SSL_has_pending(m_ssl.get()) == 1 ? 0 : platform::kReadable;
    for (int room = received.room(); room > 0; room = received.room()) {
        if (events != 0 && !m_deadline.waitFor(m_socket, events)) return ReplyEnd::TimedOut;
        const IoStep step = readOnce(received.end(), room);
        if (step.retryOn != 0) {
            events = step.retryOn;
            continue;
        }
        // TLS without its close_notify still ended by the server's close.
        if (step.result <= 0) return step.savedErrno == 0 ? ReplyEnd::Closed : ReplyEnd::Broken;
        received.add(step.result);
        events = 0;
        if (scanner.complete(received.data(), received.size())) return ReplyEnd::Complete;
    }
    return ReplyEnd::Capped;
}

// 0 when the reply ended (complete, closed, failed or capped) and was
// decoded; -1 when the exchange's time ran out first. A reply that ended
// exactly at its framing, with nothing after it, leaves the connection to
// the next exchange when keep-alive is on.
int THttpClient::recvHttpResponse(TReceived &received, THttpResponse &response) {
    const char *text = received.text();
    const int size = static_cast<int>(received.size());
    if (!m_deadline.timedOut()) response.decode(text, size);
    QX_LOG(4, kTagRest,
           "THttpClient::recvHttpResponse,socket=%d,recvlen=%d, receive message={%s}"
           "\r\n\r\n\r\n\r\n",
           m_socket, size, loggedReply(text, received.size()).c_str());
    const TReplyScanner &scanner = received.scanner();
    m_reusable = keptAlive() && !m_deadline.timedOut() && scanner.allowsReuse(text) &&
                 scanner.framedEnd() == static_cast<long long>(received.size()) &&
                 (!m_ssl || SSL_has_pending(m_ssl.get()) == 0);
    return m_deadline.timedOut() ? -1 : 0;
}
