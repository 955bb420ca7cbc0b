// One synchronous request/reply exchange with the server over TCP or TLS.
#pragma once

#include <memory>
#include <string>

#include "https/Deadline.h"
#include "https/ProxyUrl.h"
#include "https/TransportSettings.h"
#include "https/http/THttpResponse.h"

struct ssl_st;

namespace tls {
class TTlsContext;
}

// Serves exactly one exchange: construct, SynHttpRequestData, destroy.
// Trusted authorities, the time bound, keep-alive and the proxy come from the transport
// settings in effect when the client is made (TransportSettings.h), kept to
// the end of the exchange. Clients on
// different threads share only the TLS context, its sessions and the idle
// connections, each under its own lock.
class THttpClient {
public:
    // How far the request of the last exchange got: nothing of it written,
    // bytes written and no complete reply read, or a complete reply read.
    enum class Reach { NotSent, MaybeSent, Answered };

    THttpClient(const char *host, int port, bool isHttps);
    ~THttpClient();
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    // True when keep-alive is on in the settings in effect: the request must
    // then say "Connection:keep-alive" so the server keeps the connection.
    static bool keepsAlive();
    // Only a request that may safely be sent twice: when a kept connection
    // turns out closed before any byte of the reply, it is sent once more on
    // a fresh connection.
    void setResendOnStale(bool resend) { m_resendOnStale = resend; }
    // Bounds the exchange to ms (above 0) instead of the setting's time.
    void setTimeLimitMs(int ms) { m_timeLimitMs = ms; }

    // request holds length bytes (a trailing zero byte is not sent). The host
    // may be an IPv6 literal in brackets; a name is tried at every address it
    // resolves to, in the resolver's order. True when the request was sent
    // and the reply was received to its end (by its Content-Length, its last
    // chunk, the server's close or the 1048575-byte cap); the response then
    // holds what decoded, status 0 when nothing did. False when the exchange
    // failed before that, the time bound included; the socket is then closed.
    // Every failure logs its line and, after it, a line with the reason.
    // Through a proxy (transport settings), an https server is reached by a
    // CONNECT tunnel; a proxy that refuses it gives true, with its status in
    // the response and its status line as the reason.
    bool SynHttpRequestData(const char *request, int length, THttpResponse &response);
    // Why the exchange failed (the text of the reason line), or the status
    // line of a proxy that refused the tunnel; empty otherwise.
    const std::string &reason() const { return m_reason; }
    // A kept connection found dead before any byte of the request left it,
    // and dialled again, counts as the new connection's exchange.
    Reach reach() const { return m_reach; }

private:
    // The outcome of one send or receive call: bytes moved, or the poll
    // events to wait for before retrying, or the call's failure.
    struct IoStep {
        int result;
        short retryOn;
        int error;
        int savedErrno;
    };
    enum class Attempt { Done, SendFailed, TimedOut, Stale };
    // Why the receive loop ended.
    enum class ReplyEnd { Complete, Closed, Broken, Capped, TimedOut };
    enum class Tunnel { Open, Refused, Failed };
    class TReceived;

    struct SslFree {
        void operator()(ssl_st *ssl) const;
    };

    bool takeIdleConnection();
    bool connectToPeer(const std::string &hostPort, const std::string &cport);
    bool connectToHost(const std::string &name, const std::string &hostPort,
                       const std::string &cport);
    Tunnel openTunnel(const std::string &target, THttpResponse &response);
    bool readProxyReplyHead(std::string &head, std::string &reason);
    bool viaProxy() const { return !m_proxy.empty(); }
    bool handshake(std::string &reason);
    Attempt sendAndReceive(const char *request, int length, THttpResponse &response,
                           bool reused);
    bool finish(Attempt attempt, const std::string &hostPort);
    int sendHttpRequestData(const char *data, int length);
    int reportSendFailure(const IoStep &step);
    ReplyEnd receive(TReceived &received);
    static bool isAnswer(ReplyEnd end, const TReceived &received);
    unsigned long long bytesOnWire() const;
    int timeLimitMs() const { return m_timeLimitMs > 0 ? m_timeLimitMs : m_settings->timeoutMs; }
    int recvHttpResponse(TReceived &received, THttpResponse &response);
    static IoStep plainStep(long result, short retryOn);
    IoStep tlsStep(int result) const;
    IoStep writeOnce(const char *data, int length);
    IoStep readOnce(char *buffer, int room);
    std::string stepReason(const IoStep &step) const;
    bool fail(const std::string &message, const std::string &reason);
    bool abandon();
    void closeSocket();
    void releaseTls();
    std::string idleKey() const;
    bool tlsActive() const { return m_ssl != nullptr; }

    bool keptAlive() const { return m_settings->keepAliveSeconds > 0; }

    std::shared_ptr<const transport::TSettings> m_settings;
    unsigned m_poolEpoch = 0;
    int m_socket = -1;
    std::string m_hostName;     // as given, an IPv6 literal in its brackets
    std::string m_resolveName;  // without the brackets
    std::string m_sessionPeer;  // whose TLS sessions this exchange may resume
    std::string m_message;
    std::string m_reason;
    int m_port;
    bool m_isHttps;
    bool m_resendOnStale = false;
    bool m_reusable = false;  // the reply left the connection fit for another
    int m_timeLimitMs = 0;    // 0: the setting's
    Reach m_reach = Reach::NotSent;
    unsigned long long m_plainWritten = 0;
    std::shared_ptr<tls::TTlsContext> m_tls;
    std::unique_ptr<ssl_st, SslFree> m_ssl;
    TDeadline m_deadline;
    transport::ProxyUrl m_proxy;  // the setting at the start of the exchange
};
