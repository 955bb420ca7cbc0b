// Throwaway certificate authorities and server certificates, so that TLS in
// tests and the simulator is verified for real rather than switched off.
#pragma once

#include <string>
#include <vector>

namespace quilvo_pki {

struct KeyAndCert {
    std::string keyPem;
    std::string certPem;
};

// When a certificate is valid, in seconds from now.
struct Validity {
    long fromSeconds = -60L * 60;
    long untilSeconds = 3L * 24 * 60 * 60;
};

// A fresh EC P-256 key and a self-signed CA certificate, valid from an hour
// ago for a few days unless told otherwise. Throws std::runtime_error when
// OpenSSL fails.
KeyAndCert makeCertificateAuthority(const std::string &commonName,
                                    const Validity &validity = Validity());

// True when both PEM texts parse, the key is the certificate's and the
// certificate is still valid `seconds` from now.
bool validFor(const KeyAndCert &pair, long seconds);

// A fresh key and a server certificate signed by `ca`, with the given names
// in subjectAltName (the first DNS name, else the first address, becomes the
// subject CN); addresses may be IPv4 or IPv6. Throws std::runtime_error on a
// bad CA or address.
KeyAndCert issueServerCertificate(const KeyAndCert &ca, const std::vector<std::string> &dnsNames,
                                  const std::vector<std::string> &ipAddresses,
                                  const Validity &validity = Validity());

}  // namespace quilvo_pki
