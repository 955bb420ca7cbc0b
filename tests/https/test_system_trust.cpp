// The system's trust on Windows: the ROOT certificate store and the file
// SSL_CERT_FILE names, never the folders OpenSSL was built to look in (on
// Windows any user may create those).
#include <windows.h>
#include <wincrypt.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <filesystem>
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

// OpenSSL's built-in file and folder for trusted authorities are never read.
TEST_F(SystemTrustTest, OpenSslsBuiltInPathsAreNeverRead) {
    const fs::path file = X509_get_default_cert_file();
    const fs::path folder = X509_get_default_cert_dir();
    std::unique_ptr<BIO, decltype(&BIO_free)> in(
        BIO_new_mem_buf(m_ca.certPem.data(), static_cast<int>(m_ca.certPem.size())), BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(
        PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr), X509_free);
    char hashed[16];
    std::snprintf(hashed, sizeof hashed, "%08lx.0", X509_subject_name_hash(cert.get()));

    ASSERT_FALSE(fs::exists(file)) << file << " exists already";
    // Only what this test made is removed again, deepest first.
    std::vector<fs::path> made;
    for (fs::path at = folder; !at.empty() && !fs::exists(at); at = at.parent_path()) {
        made.push_back(at);
    }
    for (fs::path at = file.parent_path(); !at.empty() && !fs::exists(at); at = at.parent_path()) {
        made.push_back(at);
    }
    std::error_code error;
    fs::create_directories(folder, error);
    fs::create_directories(file.parent_path(), error);
    std::ofstream(file, std::ios::binary) << m_ca.certPem;
    std::ofstream(folder / hashed, std::ios::binary) << m_ca.certPem;
    const bool trusted = verifiedExchange();
    fs::remove(file, error);
    fs::remove(folder / hashed, error);
    for (const fs::path &dir : made) fs::remove(dir, error);
    EXPECT_FALSE(trusted) << "a certificate planted in " << file.string() << " was trusted";
}

}  // namespace
