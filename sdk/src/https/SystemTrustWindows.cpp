#include <windows.h>
#include <wincrypt.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "https/PemFile.h"
#include "https/SystemTrust.h"
#include "platform/FilePath.h"

namespace tls {
namespace {

using Digests = std::set<std::string>;

std::string digestOf(const X509 *cert) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert, EVP_sha256(), md, &length) != 1) return {};
    return std::string(reinterpret_cast<const char *>(md), length);
}

// Calls visit with each certificate of the named system store that OpenSSL
// can read; the number visited.
template <class Visit>
int forEachInSystemStore(const wchar_t *name, Visit visit) {
    HCERTSTORE store = CertOpenSystemStoreW(0, name);
    if (store == nullptr) return 0;
    int visited = 0;
    for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr); cert != nullptr;
         cert = CertEnumCertificatesInStore(store, cert)) {
        const unsigned char *der = cert->pbCertEncoded;
        X509 *x509 = d2i_X509(nullptr, &der, static_cast<long>(cert->cbCertEncoded));
        if (x509 == nullptr) continue;
        if (visit(x509)) ++visited;
        X509_free(x509);
    }
    CertCloseStore(store, 0);
    return visited;
}

void freeDigests(void *, void *digests, CRYPTO_EX_DATA *, int, long, void *) {
    delete static_cast<Digests *>(digests);
}

int digestsIndex() {
    static const int index =
        CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_X509_STORE, 0, nullptr, nullptr, nullptr, freeDigests);
    return index;
}

// Every certificate of a chain passes here once it verified; one the
// Disallowed store holds ends the verification, wherever it came from.
int refuseDisallowed(int ok, X509_STORE_CTX *ctx) {
    if (ok != 1) return ok;
    const X509 *cert = X509_STORE_CTX_get_current_cert(ctx);
    const auto *digests = static_cast<const Digests *>(
        X509_STORE_get_ex_data(X509_STORE_CTX_get0_store(ctx), digestsIndex()));
    if (cert == nullptr || digests == nullptr || digests->count(digestOf(cert)) == 0) return ok;
    X509_STORE_CTX_set_error(ctx, X509_V_ERR_CERT_REJECTED);
    return 0;
}

}  // namespace

// No configuration file is read: its place is fixed at build time.
void startTls() { OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr); }

// Certificates the store holds that OpenSSL cannot read are passed over.
bool loadSystemTrust(X509_STORE *store) {
    const int fromRoot = forEachInSystemStore(
        L"ROOT", [&](X509 *cert) { return X509_STORE_add_cert(store, cert) == 1; });
    const std::filesystem::path file = platform::environmentPath("SSL_CERT_FILE");
    const bool fromFile = !file.empty() && addPemFile(store, file);
    return fromRoot > 0 || fromFile;
}

// Read once per store, as the ROOT store is.
bool refuseSystemDistrust(X509_STORE *store) {
    auto digests = std::make_unique<Digests>();
    forEachInSystemStore(L"Disallowed", [&](X509 *cert) {
        return digests->insert(digestOf(cert)).second;
    });
    if (X509_STORE_set_ex_data(store, digestsIndex(), digests.get()) != 1) return false;
    digests.release();
    X509_STORE_set_verify_cb(store, refuseDisallowed);
    return true;
}

}  // namespace tls
