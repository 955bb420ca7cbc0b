// Defines every THttpClient member the library calls, so the linker never
// takes the real one from the transport archive.
#include "FakeTransport.h"

#include <openssl/ssl.h>

#include "https/THttpClient.h"

namespace {

std::string g_reply;
std::string g_request;
bool g_fails = false;

}  // namespace

namespace fake_transport {

void setReply(std::string bytes, bool exchangeFails) {
    g_reply = std::move(bytes);
    g_fails = exchangeFails;
}

const std::string &lastRequest() { return g_request; }
void clearLastRequest() { g_request.clear(); }

}  // namespace fake_transport

void THttpClient::SslFree::operator()(ssl_st *ssl) const { SSL_free(ssl); }

// One connection per call, as the library's default.
bool THttpClient::keepsAlive() { return false; }

THttpClient::THttpClient(const char *host, int port, bool isHttps)
    : m_hostName(host != nullptr ? host : ""), m_port(port), m_isHttps(isHttps) {}

THttpClient::~THttpClient() = default;

bool THttpClient::SynHttpRequestData(const char *request, int length, THttpResponse &response) {
    g_request.assign(request, static_cast<std::size_t>(length));
    if (g_fails) return false;
    // Like the receive loop: a zero byte follows the received bytes.
    const std::string received = g_reply;
    response.decode(received.c_str(), static_cast<int>(received.size()));
    return true;
}
