#include <windows.h>
#include <wincrypt.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>

#include "https/SystemTrust.h"

namespace tls {
namespace {

// Certificates the store holds that OpenSSL cannot read are passed over.
int addRootStore(X509_STORE *store) {
    HCERTSTORE root = CertOpenSystemStoreW(0, L"ROOT");
    if (root == nullptr) return 0;
    int added = 0;
    for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(root, nullptr); cert != nullptr;
         cert = CertEnumCertificatesInStore(root, cert)) {
        const unsigned char *der = cert->pbCertEncoded;
        X509 *x509 = d2i_X509(nullptr, &der, static_cast<long>(cert->cbCertEncoded));
        if (x509 == nullptr) continue;
        if (X509_STORE_add_cert(store, x509) == 1) ++added;
        X509_free(x509);
    }
    CertCloseStore(root, 0);
    return added;
}

}  // namespace

// No configuration file is read: its place is fixed at build time.
void startTls() { OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr); }

bool loadSystemTrust(X509_STORE *store) {
    const int fromRoot = addRootStore(store);
    const char *file = std::getenv("SSL_CERT_FILE");
    const bool fromFile =
        file != nullptr && *file != '\0' && X509_STORE_load_file(store, file) == 1;
    return fromRoot > 0 || fromFile;
}

}  // namespace tls
