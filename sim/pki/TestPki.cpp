/*
 * Builds a CA and the server certificates it signs with OpenSSL, passing keys and certificates in
 * and out as PEM text. Both public makers end in buildCertificate, which creates a key, fills in a
 * certificate, adds extensions and signs last; they differ in the issuer and the extension list.
 * OpenSSL objects are held in unique_ptrs and failures become exceptions through require, so an
 * error part-way frees what was built. validFor turns those exceptions into false.
 */
#include "pki/TestPki.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>
#include <stdexcept>

namespace quilvo_pki {
namespace {

// One overload for each OpenSSL type lets fromPem pick the right free function from T alone.
struct Deleter {
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(BIO *p) const { BIO_free(p); }
    void operator()(X509_EXTENSION *p) const { X509_EXTENSION_free(p); }
    void operator()(BIGNUM *p) const { BN_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter>;
using CertPtr = std::unique_ptr<X509, Deleter>;
using BioPtr = std::unique_ptr<BIO, Deleter>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter>;

void require(bool ok, const char *what) {
    if (!ok) throw std::runtime_error(std::string("quilvo_pki: ") + what);
}

KeyPtr newKey() {
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    require(key != nullptr, "key generation failed");
    return key;
}

// The data pointer belongs to the BIO, so the bytes are copied out before the caller's BioPtr
// frees it.
std::string bioText(BIO *bio) {
    char *data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(len));
}

std::string keyToPem(EVP_PKEY *key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    require(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
            "writing key failed");
    return bioText(bio.get());
}

std::string certToPem(X509 *cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    require(bio && PEM_write_bio_X509(bio.get(), cert), "writing certificate failed");
    return bioText(bio.get());
}

// Both PEM readers share one signature shape, so one function serves both.
template <typename T, typename Reader>
std::unique_ptr<T, Deleter> fromPem(const std::string &pem, Reader reader, const char *what) {
    // The BIO reads pem's own memory without copying it, so pem must outlive the BIO, as it does
    // within this call.
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    require(bio != nullptr, "reading PEM failed");
    std::unique_ptr<T, Deleter> object(reader(bio.get(), nullptr, nullptr, nullptr));
    require(object != nullptr, what);
    return object;
}

// Random serials keep certificates from different runs distinct for any
// client that caches by issuer and serial.
void setRandomSerial(X509 *cert) {
    BnPtr bn(BN_new());
    // 63 random bits keep the serial non-negative and within 8 bytes; BN_RAND_TOP_ANY leaves the
    // high bits free to be zero.
    require(bn && BN_rand(bn.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY),
            "serial generation failed");
    require(BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert)) != nullptr,
            "setting serial failed");
}

CertPtr newCertificate(EVP_PKEY *key, const std::string &commonName, const Validity &validity) {
    CertPtr cert(X509_new());
    require(cert != nullptr, "certificate allocation failed");
    require(X509_set_version(cert.get(), X509_VERSION_3), "setting version failed");
    setRandomSerial(cert.get());
    // Both calls add their seconds to the current time, so the default of -3600 puts the start an
    // hour back, and a client whose clock runs slightly behind still accepts the certificate.
    require(X509_gmtime_adj(X509_getm_notBefore(cert.get()), validity.fromSeconds) &&
                X509_gmtime_adj(X509_getm_notAfter(cert.get()), validity.untilSeconds),
            "setting validity failed");
    X509_NAME *name = X509_get_subject_name(cert.get());
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char *>(commonName.c_str()),
                                       -1, -1, 0),
            "setting subject failed");
    require(X509_set_pubkey(cert.get(), key), "setting public key failed");
    return cert;
}

void addExtension(X509 *cert, X509 *issuer, int nid, const std::string &value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context supplies what the text alone cannot: "hash" is computed from the subject's
    // public key and "keyid" is read from the issuer.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    ExtPtr ext(X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value.c_str()));
    require(ext != nullptr, "building extension failed (bad name or address?)");
    // X509_add_ext stores a copy at the end (-1), so ext is still ours to free.
    require(X509_add_ext(cert, ext.get(), -1), "adding extension failed");
}

void sign(X509 *cert, EVP_PKEY *issuerKey) {
    require(X509_sign(cert, issuerKey, EVP_sha256()) > 0, "signing failed");
}

std::string subjectAltNames(const std::vector<std::string> &dnsNames,
                            const std::vector<std::string> &ipAddresses) {
    std::string value;
    // value is empty until the first entry, which therefore gets no comma: "a" and "b" give
    // "DNS:a,DNS:b", and with no DNS names the first address starts the text.
    for (const auto &dns : dnsNames) value += (value.empty() ? "DNS:" : ",DNS:") + dns;
    for (const auto &ip : ipAddresses) value += (value.empty() ? "IP:" : ",IP:") + ip;
    return value;
}

struct Extension {
    int nid;
    std::string value;
};

// A null issuer makes the certificate self-signed with its own new key.
KeyAndCert buildCertificate(const std::string &commonName, X509 *issuer, EVP_PKEY *issuerKey,
                            const std::vector<Extension> &extensions, const Validity &validity) {
    KeyPtr key = newKey();
    CertPtr cert = newCertificate(key.get(), commonName, validity);
    X509 *signer = issuer != nullptr ? issuer : cert.get();
    require(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)),
            "setting issuer failed");
    for (const auto &ext : extensions) addExtension(cert.get(), signer, ext.nid, ext.value);
    // The order matters for a self-signed certificate: the authority identifier is taken from the
    // signer's subject identifier, and there the signer is this very certificate, so
    // "keyid:always" fails unless the subject identifier is already in place.
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    // Signing comes last because the signature covers all the fields and extensions set above.
    sign(cert.get(), issuerKey != nullptr ? issuerKey : key.get());
    return {keyToPem(key.get()), certToPem(cert.get())};
}

}  // namespace

// pathlen:0 lets this CA sign server certificates but no further CA beneath it.
KeyAndCert makeCertificateAuthority(const std::string &commonName, const Validity &validity) {
    return buildCertificate(commonName, nullptr, nullptr,
                            {{NID_basic_constraints, "critical,CA:TRUE,pathlen:0"},
                             {NID_key_usage, "critical,keyCertSign,cRLSign"}},
                            validity);
}

bool validFor(const KeyAndCert &pair, long seconds) {
    try {
        KeyPtr key = fromPem<EVP_PKEY>(pair.keyPem, PEM_read_bio_PrivateKey, "key is not PEM");
        CertPtr cert = fromPem<X509>(pair.certPem, PEM_read_bio_X509, "certificate is not PEM");
        time_t then = time(nullptr) + seconds;
        // X509_cmp_time is positive when notAfter lies later than then, and 0 when it cannot read
        // the time, so an unreadable expiry counts as not valid.
        return X509_check_private_key(cert.get(), key.get()) == 1 &&
               X509_cmp_time(X509_get0_notAfter(cert.get()), &then) > 0;
    } catch (const std::runtime_error &) {
        return false;
    }
}

KeyAndCert issueServerCertificate(const KeyAndCert &ca, const std::vector<std::string> &dnsNames,
                                  const std::vector<std::string> &ipAddresses,
                                  const Validity &validity) {
    require(!dnsNames.empty() || !ipAddresses.empty(), "a server certificate needs a name");
    KeyPtr caKey = fromPem<EVP_PKEY>(ca.keyPem, PEM_read_bio_PrivateKey, "CA key is not PEM");
    CertPtr caCert = fromPem<X509>(ca.certPem, PEM_read_bio_X509, "CA certificate is not PEM");
    const std::string &commonName = dnsNames.empty() ? ipAddresses.front() : dnsNames.front();
    // digitalSignature is enough for an EC key, which only signs in the TLS handshake.
    return buildCertificate(commonName, caCert.get(), caKey.get(),
                            {{NID_basic_constraints, "critical,CA:FALSE"},
                             {NID_key_usage, "critical,digitalSignature"},
                             {NID_ext_key_usage, "serverAuth"},
                             {NID_subject_alt_name, subjectAltNames(dnsNames, ipAddresses)}},
                            validity);
}

}  // namespace quilvo_pki
