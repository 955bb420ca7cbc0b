#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "https/SystemTrust.h"

namespace tls {

void startTls() { OPENSSL_init_ssl(0, nullptr); }

// Honours SSL_CERT_FILE and SSL_CERT_DIR.
bool loadSystemTrust(X509_STORE *store) { return X509_STORE_set_default_paths(store) == 1; }

// Distrust lives in the trusted files themselves here.
bool refuseSystemDistrust(X509_STORE *) { return true; }

}  // namespace tls
