// The system's own side of TLS: how OpenSSL starts and which certificate
// authorities the system trusts or distrusts. OpenSSL's default paths on POSIX systems;
// on Windows the ROOT certificate store (plus the file SSL_CERT_FILE names),
// since there OpenSSL's built-in paths name folders any user may create.
#pragma once

struct x509_store_st;

namespace tls {

void startTls();
// Adds the system's trusted authorities to store; false when none could be.
bool loadSystemTrust(x509_store_st *store);
// Makes store refuse every certificate the system distrusts (on Windows the
// Disallowed store), whoever trusts it; false when that cannot be set up.
bool refuseSystemDistrust(x509_store_st *store);

}  // namespace tls
