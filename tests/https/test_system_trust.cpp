// The system's trust on Windows: the ROOT certificate store and the file
// SSL_CERT_FILE names, never the folders OpenSSL was built to look in, and
// never a certificate of the Disallowed store.
#include <windows.h>
#include <wincrypt.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "https/SystemTrust.h"
#include "https/THttpClient.h"
#include "https/TransportSettings.h"
#include "pki/TestPki.h"
#include "support/Platform.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {

using testing_support::Script;
using testing_support::ScriptedServer;
using testing_support::TlsIdentity;

namespace fs = std::filesystem;

// The certificates of the user's ROOT store that OpenSSL can read, as DER.
std::vector<std::string> rootStoreCertificates() {
    std::vector<std::string> found;
    HCERTSTORE root = CertOpenSystemStoreW(0, L"ROOT");
    if (root == nullptr) return found;
    for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(root, nullptr); cert != nullptr;
         cert = CertEnumCertificatesInStore(root, cert)) {
        const unsigned char *der = cert->pbCertEncoded;
        X509 *parsed = d2i_X509(nullptr, &der, static_cast<long>(cert->cbCertEncoded));
        if (parsed == nullptr) continue;
        X509_free(parsed);
        found.emplace_back(reinterpret_cast<const char *>(cert->pbCertEncoded),
                           cert->cbCertEncoded);
    }
    CertCloseStore(root, 0);
    return found;
}

class SystemTrustTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::setEnvironment("SSL_CERT_FILE", "");
        m_ca = quilvo_pki::makeCertificateAuthority("Quilvo Windows Trust CA");
        const quilvo_pki::KeyAndCert issued =
            quilvo_pki::issueServerCertificate(m_ca, {"localhost"}, {});
        m_server = {issued.keyPem, issued.certPem};
    }
    void TearDown() override {
        testing_support::setEnvironment("SSL_CERT_FILE", "");
        transport::setTrustedCaFile(nullptr);
    }

    // A fresh trust setting each time (the system's trust is read once per
    // setting), so the next exchange reads it anew.
    bool verifiedExchange() {
        const std::string other = (m_dir.path() / "other-ca.pem").string();
        std::ofstream(other, std::ios::binary)
            << quilvo_pki::makeCertificateAuthority("Quilvo Other CA").certPem;
        EXPECT_TRUE(transport::setTrustedCaFile(other.c_str()));
        transport::setTrustedCaFile(nullptr);
        return verifiedExchangeUnderTheSetting();
    }

    // An exchange under the trust setting as it stands.
    bool verifiedExchangeUnderTheSetting() {
        ScriptedServer peer(Script().send("HTTP/1.1 200 OK\r\nContent-Length:0\r\n\r\n"), m_server);
        THttpClient client("localhost", peer.port(), true);
        const std::string request = "GET / HTTP/1.1\r\n\r\n";
        THttpResponse response;
        return client.SynHttpRequestData(request.c_str(), static_cast<int>(request.size()),
                                         response) &&
               response.getStatusCode() == 200;
    }

    testing_support::ScopedTempDir m_dir;
    quilvo_pki::KeyAndCert m_ca;
    TlsIdentity m_server;
};

// Every certificate the ROOT store holds lands in the store the context
// verifies with. (Wine's ROOT store is the host's bundle and takes no
// additions, so this is read directly rather than through a handshake.)
TEST_F(SystemTrustTest, TheRootStoreIsReadWhole) {
    const std::vector<std::string> roots = rootStoreCertificates();
    ASSERT_FALSE(roots.empty()) << "the ROOT store is empty here";
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                  X509_STORE_free);
    ASSERT_TRUE(tls::loadSystemTrust(store.get()));
    for (const std::string &der : roots) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(der.data());
        std::unique_ptr<X509, decltype(&X509_free)> cert(
            d2i_X509(nullptr, &bytes, static_cast<long>(der.size())), X509_free);
        X509_OBJECT *held = X509_OBJECT_retrieve_by_subject(
            X509_STORE_get0_objects(store.get()), X509_LU_X509, X509_get_subject_name(cert.get()));
        EXPECT_NE(nullptr, held) << "a ROOT certificate is missing from the context's store";
    }
    EXPECT_FALSE(verifiedExchange()) << "an authority in neither is not trusted";
}

TEST_F(SystemTrustTest, SslCertFileAddsItsAuthorities) {
    const std::string caFile = (m_dir.path() / "extra-ca.pem").string();
    std::ofstream(caFile, std::ios::binary) << m_ca.certPem;
    testing_support::setEnvironment("SSL_CERT_FILE", caFile.c_str());
    EXPECT_TRUE(verifiedExchange());
}

// A certificate in a system store of the current user, written the way the
// registry holds it (Wine's crypt32 reads such blobs, and adding through
// the store functions does not reach its ROOT): under the certificate's
// SHA-1 in upper-case hex, one property, the encoded certificate itself.
class StoredCertificate {
public:
    StoredCertificate(const wchar_t *store, const std::string &pem) {
        std::unique_ptr<BIO, decltype(&BIO_free)> in(
            BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
        std::unique_ptr<X509, decltype(&X509_free)> cert(
            PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr), X509_free);
        unsigned char *der = nullptr;
        const int length = i2d_X509(cert.get(), &der);
        unsigned char sha1[20];
        unsigned int size = 0;
        X509_digest(cert.get(), EVP_sha1(), sha1, &size);
        wchar_t hex[41];
        for (int i = 0; i < 20; ++i) swprintf(hex + 2 * i, 3, L"%02X", sha1[i]);
        m_key = std::wstring(L"Software\\Microsoft\\SystemCertificates\\") + store +
                L"\\Certificates\\" + hex;
        std::vector<unsigned char> blob(12 + static_cast<std::size_t>(length));
        const DWORD header[3] = {32 /* CERT_CERT_PROP_ID */, 1, static_cast<DWORD>(length)};
        std::memcpy(blob.data(), header, sizeof header);
        std::memcpy(blob.data() + 12, der, static_cast<std::size_t>(length));
        OPENSSL_free(der);
        HKEY key = nullptr;
        m_made = RegCreateKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, 0, KEY_WRITE,
                                 nullptr, &key, nullptr) == ERROR_SUCCESS &&
                 RegSetValueExW(key, L"Blob", 0, REG_BINARY, blob.data(),
                                static_cast<DWORD>(blob.size())) == ERROR_SUCCESS;
        if (key != nullptr) RegCloseKey(key);
    }
    ~StoredCertificate() { RegDeleteKeyW(HKEY_CURRENT_USER, m_key.c_str()); }
    StoredCertificate(const StoredCertificate &) = delete;
    StoredCertificate &operator=(const StoredCertificate &) = delete;

    bool made() const { return m_made; }

private:
    std::wstring m_key;
    bool m_made = false;
};

// Each way an authority is trusted: a Disallowed certificate stays
// untrusted through every one.
TEST_F(SystemTrustTest, DisallowedIsNeverTrusted) {
    const std::string caFile = (m_dir.path() / "disallowed-ca.pem").string();
    std::ofstream(caFile, std::ios::binary) << m_ca.certPem;
    struct Source {
        const char *what;
        std::function<bool()> exchange;
    };
    const Source sources[] = {
        {"SSL_CERT_FILE",
         [&] {
             testing_support::setEnvironment("SSL_CERT_FILE", caFile.c_str());
             const bool verified = verifiedExchange();
             testing_support::setEnvironment("SSL_CERT_FILE", "");
             return verified;
         }},
        {"the ROOT store",
         [&] {
             StoredCertificate root(L"Root", m_ca.certPem);
             return root.made() && verifiedExchange();
         }},
        {"setCaFile",
         [&] {
             EXPECT_TRUE(transport::setTrustedCaFile(caFile.c_str()));
             return verifiedExchangeUnderTheSetting();
         }},
    };
    for (const Source &source : sources) {
        EXPECT_TRUE(source.exchange()) << source.what << " alone makes the authority trusted";
        StoredCertificate disallowed(L"Disallowed", m_ca.certPem);
        ASSERT_TRUE(disallowed.made());
        EXPECT_FALSE(source.exchange()) << "trusted through " << source.what
                                        << " while the Disallowed store holds it";
    }
}

}  // namespace
