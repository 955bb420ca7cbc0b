#include "https/THttpClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <vector>

#include "https/ReplyScanner.h"
#include "https/TlsSession.h"
#include "https/TransportSettings.h"
#include "log/Log.h"
#include "platform/Socket.h"
#include "text/AnsiUtf8.h"
#include "text/SecretBlanking.h"

namespace {

constexpr int kReceiveBuffer = 1048576;
constexpr int kLoggedRequestLimit = 2048;

long long steadyNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// What the log may show of a request or reply: in the host code page where it
// converts, and with the secrets emptied.
std::string logCopy(const char *data, std::size_t length) {
    const std::string raw(data, length);
    std::vector<char> converted(length + 1);
    const int bytes = utf8ToAnsi(raw.c_str(), converted.data(), static_cast<int>(converted.size()));
    return blankSecrets(bytes > 0 ? std::string(converted.data(), bytes) : raw);
}

}  // namespace

void THttpClient::SslCtxFree::operator()(ssl_ctx_st *ctx) const { SSL_CTX_free(ctx); }
void THttpClient::SslFree::operator()(ssl_st *ssl) const { SSL_free(ssl); }

THttpClient::THttpClient(const char *host, int port, bool isHttps)
    : m_hostName(host != nullptr ? host : ""), m_port(port), m_isHttps(isHttps) {
    platform::startSocketsOnce();
}

THttpClient::~THttpClient() {
    // close_notify must go out before the socket closes: once closed, its
    // number may already belong to another file or connection.
    if (m_ssl && m_socket != -1 && SSL_is_init_finished(m_ssl.get())) SSL_shutdown(m_ssl.get());
    closeSocket();
    releaseTls();
}

bool THttpClient::SynHttpRequestData(const char *request, int length, THttpResponse &response) {
    m_message.clear();
    m_timedOut = false;
    if (m_isHttps && !m_sslCtx) {
        m_sslCtx.reset(tls::newClientContext());
        if (m_sslCtx) m_ssl.reset(SSL_new(m_sslCtx.get()));
    }
    const std::string cport = std::to_string(m_port);
    const std::string hostPort = m_hostName + ":" + cport;

    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_socket < 0) {
        m_socket = -1;
        return fail("create socket error");
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *found = nullptr;
    if (getaddrinfo(m_hostName.c_str(), cport.c_str(), &hints, &found) != 0 || found == nullptr) {
        return fail("get address info error for " + hostPort);
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);

    // The bound covers connect to the last byte of the reply, not the resolve.
    m_timeoutMs = transport::exchangeTimeoutMs();
    m_deadlineMs = steadyNowMs() + m_timeoutMs;
    if (g_logLevel > 2) {
        m_message = "connect to " + hostPort;
        char ip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr, ip,
                  sizeof ip);
        QX_LOG(2, kTagRest, "THttpClient::SynHttpRequestData,%s,rest ip=%s,m_socket=%d",
               m_message.c_str(), ip, m_socket);
    }
    const bool connected = connectSocket(found->ai_addr, found->ai_addrlen);
    addresses.reset();
    if (!connected) return fail("connect to " + hostPort + " error");

    if (m_isHttps && !handshake()) {
        releaseTls();
        return fail("ssl connect to " + hostPort + " error");
    }
    // A failed send has logged its own line.
    if (sendHttpRequestData(request, length) < 0) return m_timedOut ? fail(m_message) : abandon();
    if (recvHttpResponse(response) < 0) return fail(m_message);
    return true;
}

// Every failure of the exchange ends here: the reason (a timeout whatever the
// step) is logged and the socket closed.
bool THttpClient::fail(const std::string &message) {
    m_message = m_timedOut ? "timeout after " + std::to_string(m_timeoutMs) + " ms" : message;
    QX_LOG(3, kTagRest, "THttpClient::SynHttpRequestData,%s", m_message.c_str());
    return abandon();
}

bool THttpClient::abandon() {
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
    m_sslCtx.reset();
}

// Waits until the socket is ready for events or the exchange's time is up.
bool THttpClient::waitFor(short events) {
    for (;;) {
        int waitMs = -1;
        if (m_timeoutMs > 0) {
            const long long left = m_deadlineMs - steadyNowMs();
            if (left <= 0) {
                m_timedOut = true;
                return false;
            }
            waitMs = left > INT_MAX ? INT_MAX : static_cast<int>(left);
        }
        pollfd entry{m_socket, events, 0};
        const int ready = ::poll(&entry, 1, waitMs);
        // Errors and hang-ups count as ready: the call that follows reports them.
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
    }
}

bool THttpClient::connectSocket(const void *address, unsigned addressLength) {
    if (::connect(m_socket, static_cast<const sockaddr *>(address), addressLength) == 0) {
        return true;
    }
    if (errno != EINPROGRESS && errno != EINTR) return false;
    if (!waitFor(POLLOUT)) return false;
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// A result of 0 from SSL_connect is a failed handshake as much as a negative one.
bool THttpClient::handshake() {
    if (!m_ssl || !tls::bindSession(m_ssl.get(), m_socket, m_hostName)) return false;
    for (;;) {
        const int result = SSL_connect(m_ssl.get());
        if (result == 1) return true;
        const IoStep step = tlsStep(result);
        if (step.retryOn == 0 || !waitFor(step.retryOn)) return false;
    }
}

THttpClient::IoStep THttpClient::plainStep(long result, short retryOn) {
    if (result > 0) return {static_cast<int>(result), 0, 0};
    if (result < 0 && wouldBlock(errno)) return {-1, retryOn, 0};
    return {static_cast<int>(result), 0, platform::lastSocketError()};
}

// TLS may need to read to write and write to read; both just wait and retry.
THttpClient::IoStep THttpClient::tlsStep(int result) const {
    if (result > 0) return {result, 0, 0};
    const int error = SSL_get_error(m_ssl.get(), result);
    if (error == SSL_ERROR_WANT_READ) return {result, POLLIN, error};
    if (error == SSL_ERROR_WANT_WRITE) return {result, POLLOUT, error};
    return {result, 0, error};
}

THttpClient::IoStep THttpClient::writeOnce(const char *data, int length) {
    if (m_isHttps) return tlsStep(SSL_write(m_ssl.get(), data, length));
    return plainStep(::send(m_socket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL),
                     POLLOUT);
}

THttpClient::IoStep THttpClient::readOnce(char *buffer, int room) {
    if (m_isHttps) return tlsStep(SSL_read(m_ssl.get(), buffer, room));
    return plainStep(::recv(m_socket, buffer, static_cast<std::size_t>(room), 0), POLLIN);
}

// 0 when all was sent; -1 on failure or timeout; kWsaConnReset when the peer
// reset a plain connection (its reply may still be readable).
int THttpClient::sendHttpRequestData(const char *data, int length) {
    if (length < kLoggedRequestLimit && g_logLevel > 4) {
        QX_LOG(4, kTagRest,
               "THttpClient::sendHttpRequestData,m_socket=%d,msglen=%d,outputData={%s}"
               "\r\n\r\n\r\n\r\n",
               m_socket, length, logCopy(data, static_cast<std::size_t>(length)).c_str());
    }
    int sent = 0;
    short events = POLLOUT;
    while (sent < length) {
        if (!waitFor(events)) return -1;
        const IoStep step = writeOnce(data + sent, length - sent);
        if (step.result > 0) {
            sent += step.result;
            events = POLLOUT;
        } else if (step.retryOn != 0) {
            events = step.retryOn;
        } else {
            return reportSendFailure(step);
        }
    }
    return 0;
}

int THttpClient::reportSendFailure(const IoStep &step) {
    if (m_isHttps) {
        m_message = "send https message eroor";
        QX_LOG(3, kTagRest, "THttpClient::sendHttpRequestData,%s,err=%d", m_message.c_str(),
               step.error);
        return -1;
    }
    m_message = "send http message eroor";
    QX_LOG(3, kTagRest, "THttpClient::sendHttpRequestData,len=%d,%s,Error=%d", step.result,
           m_message.c_str(), step.error);
    return step.error == platform::kWsaConnReset ? platform::kWsaConnReset : -1;
}

// 0 when the reply ended (complete, closed, failed or capped) and was
// decoded; -1 when the exchange's time ran out first.
int THttpClient::recvHttpResponse(THttpResponse &response) {
    std::vector<char> buffer(kReceiveBuffer, '\0');
    int received = 0;
    TReplyScanner scanner;
    short events = POLLIN;
    while (received < kReceiveBuffer - 1) {
        if (!waitFor(events)) break;
        const IoStep step = readOnce(buffer.data() + received, kReceiveBuffer - 1 - received);
        if (step.retryOn != 0) {
            events = step.retryOn;
            continue;
        }
        if (step.result <= 0) break;
        received += step.result;
        events = POLLIN;
        if (scanner.complete(buffer.data(), static_cast<std::size_t>(received))) break;
    }
    if (!m_timedOut) response.decode(buffer.data(), received);
    QX_LOG(
        4, kTagRest,
        "THttpClient::recvHttpResponse,socket=%d,recvlen=%d, receive message={%s}\r\n\r\n\r\n\r\n",
        m_socket, received, logCopy(buffer.data(), static_cast<std::size_t>(received)).c_str());
    return m_timedOut ? -1 : 0;
}
