// One synchronous request/reply exchange with the server over TCP or TLS.
#pragma once

#include <memory>
#include <string>

#include "https/Deadline.h"
#include "https/THttpResponse.h"

struct ssl_ctx_st;
struct ssl_st;

// Serves exactly one exchange: construct, SynHttpRequestData, destroy.
// Trusted authorities and the time bound come from transport settings
// (TransportSettings.h) at the time of the exchange.
class THttpClient {
public:
    THttpClient(const char *host, int port, bool isHttps);
    ~THttpClient();
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    // request holds length bytes (a trailing zero byte is not sent). The host
    // may be an IPv6 literal in brackets; a name is tried at every address it
    // resolves to, in the resolver's order. True when the request was sent
    // and the reply was received to its end (by its Content-Length, its last
    // chunk, the server's close or the 1048575-byte cap); the response then
    // holds what decoded, status 0 when nothing did. False when the exchange
    // failed before that, the time bound included; the socket is then closed.
    // Every failure logs its line and, after it, a line with the reason.
    bool SynHttpRequestData(const char *request, int length, THttpResponse &response);

private:
    // The outcome of one send or receive call: bytes moved, or the poll
    // events to wait for before retrying, or the call's failure.
    struct IoStep {
        int result;
        short retryOn;
        int error;
        int savedErrno;
    };

    struct SslCtxFree {
        void operator()(ssl_ctx_st *ctx) const;
    };
    struct SslFree {
        void operator()(ssl_st *ssl) const;
    };

    bool connectToHost(const std::string &hostPort, const std::string &cport);
    bool handshake(std::string &reason);
    int sendHttpRequestData(const char *data, int length);
    int reportSendFailure(const IoStep &step);
    int recvHttpResponse(THttpResponse &response);
    static IoStep plainStep(long result, short retryOn);
    IoStep tlsStep(int result) const;
    IoStep writeOnce(const char *data, int length);
    IoStep readOnce(char *buffer, int room);
    std::string stepReason(const IoStep &step) const;
    bool fail(const std::string &message, const std::string &reason);
    bool abandon();
    void closeSocket();
    void releaseTls();

    int m_socket = -1;
    std::string m_hostName;     // as given, an IPv6 literal in its brackets
    std::string m_resolveName;  // without the brackets
    std::string m_message;
    int m_port;
    bool m_isHttps;
    std::unique_ptr<ssl_ctx_st, SslCtxFree> m_sslCtx;
    std::unique_ptr<ssl_st, SslFree> m_ssl;
    TDeadline m_deadline;
};
