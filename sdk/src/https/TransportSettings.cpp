#include "https/TransportSettings.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace transport {
namespace {

std::string g_caFile;
unsigned g_caGeneration = 0;
int g_timeoutMs = kDefaultTimeoutMs;
int g_keepAliveSeconds = 0;
ProxyUrl g_proxy;

bool holdsCertificate(const char *path) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path, "r"), BIO_free);
    if (!bio) return false;
    std::unique_ptr<X509, decltype(&X509_free)> cert(
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    return cert != nullptr;
}

}  // namespace

bool setTrustedCaFile(const char *path) {
    if (path == nullptr || *path == '\0') {
        g_caFile.clear();
    } else if (holdsCertificate(path)) {
        g_caFile = path;
    } else {
        return false;
    }
    ++g_caGeneration;
    return true;
}

std::string trustedCaFile() { return g_caFile; }

unsigned trustedCaGeneration() { return g_caGeneration; }

bool setExchangeTimeoutMs(int ms) {
    if (ms < 0) return false;
    g_timeoutMs = ms;
    return true;
}

int exchangeTimeoutMs() { return g_timeoutMs; }

bool setKeepAliveSeconds(int seconds) {
    if (seconds < 0) return false;
    g_keepAliveSeconds = seconds;
    return true;
}

int keepAliveSeconds() { return g_keepAliveSeconds; }

bool setProxy(const char *url, std::string &reason) {
    if (url == nullptr || *url == '\0') {
        g_proxy = ProxyUrl{};
        return true;
    }
    ProxyUrl parsed;
    if (!parseProxyUrl(url, parsed, reason)) return false;
    g_proxy = std::move(parsed);
    return true;
}

ProxyUrl proxy() { return g_proxy; }

}  // namespace transport
