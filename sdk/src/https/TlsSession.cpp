/*
 * Joins OpenSSL to an already opened socket through a custom BIO and turns failed TLS calls into
 * text. bindSession creates the BIO from one method table shared by the process, then sets the
 * identity the certificate must match, so it has to run before the handshake. From then on OpenSSL
 * moves its bytes through bioRead and bioWrite, whose retry flags tell it whether a call may be
 * repeated.
 */
#include "https/TlsSession.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <memory>

#include "platform/Socket.h"

namespace tls {
namespace {

// The descriptor itself is stored in the BIO's data pointer, so there is no allocation to free.
int socketOf(BIO *bio) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE on a
// closed peer; the platform's send reports the error instead.
int bioWrite(BIO *bio, const char *data, int length) {
    BIO_clear_retry_flags(bio);
    const long sent = platform::sendSome(socketOf(bio), data, length);
    // Without the retry flag, SSL_get_error would report a full send buffer as SSL_ERROR_SYSCALL
    // instead of SSL_ERROR_WANT_WRITE.
    if (sent < 0 && platform::wouldBlock(platform::lastSocketError())) BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

int bioRead(BIO *bio, char *data, int length) {
    BIO_clear_retry_flags(bio);
    const long got = platform::recvSome(socketOf(bio), data, length);
    if (got < 0 && platform::wouldBlock(platform::lastSocketError())) BIO_set_retry_read(bio);
    return static_cast<int>(got);
}

// OpenSSL flushes during the handshake and takes 0 as failure; nothing is buffered here, so a
// flush simply succeeds.
long bioCtrl(BIO *, int command, long, void *) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int bioCreate(BIO *bio) {
    // BIO_read and BIO_write refuse a BIO whose init flag is not set.
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD *noSignalSocketMethod() {
    static const std::unique_ptr<BIO_METHOD, decltype(&BIO_meth_free)> method = [] {
        BIO_METHOD *made =
            BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "quilvo socket");
        if (made != nullptr) {
            BIO_meth_set_write(made, bioWrite);
            BIO_meth_set_read(made, bioRead);
            BIO_meth_set_ctrl(made, bioCtrl);
            BIO_meth_set_create(made, bioCreate);
        }
        return std::unique_ptr<BIO_METHOD, decltype(&BIO_meth_free)>(made, BIO_meth_free);
    }();
    return method.get();
}

bool isIpLiteral(const std::string &host) {
    ASN1_OCTET_STRING *address = a2i_IPADDRESS(host.c_str());
    ASN1_OCTET_STRING_free(address);
    return address != nullptr;
}

}  // namespace

bool bindSession(ssl_st *ssl, int socket, const std::string &host) {
    const BIO_METHOD *method = noSignalSocketMethod();
    if (method == nullptr) return false;
    BIO *bio = BIO_new(method);
    if (bio == nullptr) return false;
    BIO_set_data(bio, reinterpret_cast<void *>(static_cast<std::intptr_t>(socket)));
    // The connection now owns the BIO's single reference, for reading and writing alike, so the
    // failure returns below free nothing. Freeing the BIO leaves the socket open, as the method
    // has no destroy callback.
    SSL_set_bio(ssl, bio, bio);
    if (isIpLiteral(host)) {
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    }
    return SSL_set1_host(ssl, host.c_str()) == 1 &&
           SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
}

// The certificate check speaks first: a handshake that verification ended
// leaves the verification result behind, anything else OpenSSL's queue.
std::string failureReason(ssl_st *ssl, int sslError, int savedErrno) {
    const long verified = SSL_get_verify_result(ssl);
    if (verified != X509_V_OK) return X509_verify_cert_error_string(verified);
    const unsigned long queued = ERR_peek_last_error();
    if (queued != 0) {
        const char *reason = ERR_reason_error_string(queued);
        if (reason != nullptr) return reason;
        char text[256];
        ERR_error_string_n(queued, text, sizeof text);
        return text;
    }
    if (sslError == SSL_ERROR_SYSCALL && savedErrno != 0) {
        return platform::socketErrorText(savedErrno);
    }
    // SSL_ERROR_SYSCALL gets here only with a zero errno, which means the stream ended without a
    // TLS close alert.
    if (sslError == SSL_ERROR_SYSCALL || sslError == SSL_ERROR_ZERO_RETURN) {
        return "connection closed by the server";
    }
    return "TLS error " + std::to_string(sslError);
}

}  // namespace tls
