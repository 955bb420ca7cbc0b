/*
 * Checks generated certificates by parsing their PEM text with OpenSSL and verifying them the way
 * a TLS client would. The fixture makes one authority and one server certificate for its whole
 * suite, and its tests only read them. The helper verify() builds a trust store holding a single
 * authority, so each result depends just on the pair of certificates, the peer name and the
 * current time.
 */
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "pki/TestPki.h"

namespace {

// One overloaded deleter serves all four OpenSSL types; unique_ptr does not call it for null.
struct Deleter {
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(X509_STORE *p) const { X509_STORE_free(p); }
    void operator()(X509_STORE_CTX *p) const { X509_STORE_CTX_free(p); }
    void operator()(BIO *p) const { BIO_free(p); }
};

std::unique_ptr<X509, Deleter> parseCert(const std::string &pem) {
    // The BIO reads the string's own memory without copying it, so pem must outlive it. Text that
    // is no certificate gives a null result, which callers test.
    std::unique_ptr<BIO, Deleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return std::unique_ptr<X509, Deleter>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

enum class Peer { kHost, kIp };

// Verifies `leaf` against `ca` alone, for the given host name or address,
// with the purpose a TLS client checks; returns the X509 verify result.
int verify(const quilvo_pki::KeyAndCert &ca, const quilvo_pki::KeyAndCert &leaf, Peer kind,
           const std::string &peer) {
    auto caCert = parseCert(ca.certPem);
    auto leafCert = parseCert(leaf.certPem);
    if (!caCert || !leafCert) return -1;
    std::unique_ptr<X509_STORE, Deleter> store(X509_STORE_new());
    // The store takes its own reference, so caCert is still released by its own pointer.
    X509_STORE_add_cert(store.get(), caCert.get());
    std::unique_ptr<X509_STORE_CTX, Deleter> ctx(X509_STORE_CTX_new());
    // The final null says that no intermediate certificates are offered, so the leaf must be
    // issued directly by ca. Locals are destroyed in reverse order, which frees the context before
    // the store and leaf it refers to.
    X509_STORE_CTX_init(ctx.get(), store.get(), leafCert.get(), nullptr);
    X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
    // The parameters belong to the context and must not be freed here.
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(ctx.get());
    X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_X509_STRICT);
    if (kind == Peer::kHost) {
        // A length of 0 makes OpenSSL measure the name with strlen.
        X509_VERIFY_PARAM_set1_host(param, peer.c_str(), 0);
    } else {
        X509_VERIFY_PARAM_set1_ip_asc(param, peer.c_str());
    }
    if (X509_verify_cert(ctx.get()) == 1) return X509_V_OK;
    return X509_STORE_CTX_get_error(ctx.get());
}

class TestPki : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The authority must come first, since the leaf is signed with its key.
        s_ca = quilvo_pki::makeCertificateAuthority("quilvo test CA");
        s_leaf = quilvo_pki::issueServerCertificate(s_ca, {"localhost"}, {"127.0.0.1", "::1"});
    }
    static quilvo_pki::KeyAndCert s_ca;
    static quilvo_pki::KeyAndCert s_leaf;
};
quilvo_pki::KeyAndCert TestPki::s_ca;
quilvo_pki::KeyAndCert TestPki::s_leaf;

TEST_F(TestPki, ServerCertificateVerifiesForItsNamesOnly) {
    // The last row is a host name that merely begins with a listed address, so matching by prefix
    // would wrongly accept it.
    struct Case {
        Peer kind;
        const char *peer;
        bool ok;
    } cases[] = {
        {Peer::kHost, "localhost", true}, {Peer::kIp, "127.0.0.1", true},
        {Peer::kIp, "::1", true},         {Peer::kHost, "example.invalid", false},
        {Peer::kIp, "127.0.0.2", false},  {Peer::kHost, "127.0.0.1.nip.io", false},
    };
    for (const auto &c : cases) {
        int result = verify(s_ca, s_leaf, c.kind, c.peer);
        EXPECT_EQ(c.ok, result == X509_V_OK)
            << c.peer << ": " << X509_verify_cert_error_string(result);
    }
}

TEST_F(TestPki, ServerCertificateFailsAgainstAnotherAuthority) {
    // The second authority has the same name but its own key, so the name alone must not be
    // enough. The expected error says that no issuer was found, not that a signature was bad.
    auto other = quilvo_pki::makeCertificateAuthority("quilvo test CA");
    int result = verify(other, s_leaf, Peer::kHost, "localhost");
    EXPECT_EQ(X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, result)
        << X509_verify_cert_error_string(result);
}

TEST_F(TestPki, AuthorityIsNotUsableAsServerAndLeafIsNotUsableAsAuthority) {
    // The CA's own certificate must not pass as a server certificate, and a
    // leaf must not be able to sign further certificates.
    auto caCert = parseCert(s_ca.certPem);
    auto leafCert = parseCert(s_leaf.certPem);
    ASSERT_TRUE(caCert && leafCert);
    // X509_check_ca gives 1 for a version 3 certificate whose basic constraints mark it as an
    // authority, and 0 for one that is no authority.
    EXPECT_EQ(1, X509_check_ca(caCert.get()));
    EXPECT_EQ(0, X509_check_ca(leafCert.get()));
    EXPECT_EQ(1, X509_check_purpose(leafCert.get(), X509_PURPOSE_SSL_SERVER, 0));
    quilvo_pki::KeyAndCert leafAsCa = s_leaf;
    // Issuing with the leaf's key must not throw here; the test is that the result does not verify
    // against s_ca.
    auto grandchild = quilvo_pki::issueServerCertificate(leafAsCa, {"localhost"}, {});
    EXPECT_NE(X509_V_OK, verify(s_ca, grandchild, Peer::kHost, "localhost"));
}

TEST_F(TestPki, ValidityStartsInThePastAndLastsDays) {
    auto cert = parseCert(s_leaf.certPem);
    ASSERT_TRUE(cert);
    int days = 0, seconds = 0;
    // A null start means now, so a time in the past gives negative parts. With notBefore an hour
    // ago the sum is -3600, which is below the limit of -1800.
    ASSERT_TRUE(ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notBefore(cert.get())));
    EXPECT_LT(days * 86400 + seconds, -30 * 60) << "notBefore should allow for clock skew";
    ASSERT_TRUE(ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(cert.get())));
    EXPECT_GE(days, 2);
}

TEST(TestPkiErrors, RejectsBadInput) {
    auto ca = quilvo_pki::makeCertificateAuthority("quilvo test CA");
    // Three kinds of bad input must throw: no name or address at all, an address that does not
    // parse, and an authority that is not PEM.
    EXPECT_THROW(quilvo_pki::issueServerCertificate(ca, {}, {}), std::runtime_error);
    EXPECT_THROW(quilvo_pki::issueServerCertificate(ca, {}, {"not-an-ip"}), std::runtime_error);
    EXPECT_THROW(quilvo_pki::issueServerCertificate({"junk", "junk"}, {"localhost"}, {}),
                 std::runtime_error);
}

}  // namespace
