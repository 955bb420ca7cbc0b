// The DLL reads no OpenSSL configuration: neither the file OPENSSL_CONF
// names nor one at the folders OpenSSL was built with, whichever export
// touches OpenSSL first. A planted file that would allow only TLS 1.0 with
// no ciphers changes nothing. The test talks to the DLL, whose OpenSSL is
// its own; the test's OpenSSL (certificates, the server) reads no
// configuration either, so only the DLL's could be held back by the file.
#include <gtest/gtest.h>
#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "QuilvoRestSDK.h"
#include "pki/TestPki.h"
#include "support/HttpReplies.h"
#include "support/Platform.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Script;
using testing_support::ScriptedServer;

const char kPlantedConfig[] =
    "openssl_conf = planted\n"
    "[planted]\n"
    "ssl_conf = planted_ssl\n"
    "[planted_ssl]\n"
    "system_default = planted_system\n"
    "[planted_system]\n"
    "MaxProtocol = TLSv1\n"
    "CipherString = NULL\n";

// The folder in a text like OPENSSLDIR: "<folder>".
std::string quotedFolder(const char *text) {
    const std::string all = text;
    const std::size_t open = all.find('"');
    const std::size_t close = all.rfind('"');
    return open == std::string::npos || close <= open ? all : all.substr(open + 1, close - open - 1);
}

// Every place OpenSSL was built to read from; none may be a folder a user
// can make. (The test's OpenSSL is built as the DLL's.)
TEST(OpenSslConfigTest, BuiltInFoldersCannotBeMade) {
    testing_support::ScopedTempDir dir;
    std::unique_ptr<char, void (*)(char *)> config(CONF_get1_default_config_file(),
                                                  [](char *text) { OPENSSL_free(text); });
    ASSERT_NE(nullptr, config);
    const fs::path places[] = {
        fs::path(config.get()).parent_path(),
        quotedFolder(OpenSSL_version(OPENSSL_DIR)),
        quotedFolder(OpenSSL_version(OPENSSL_ENGINES_DIR)),
        quotedFolder(OpenSSL_version(OPENSSL_MODULES_DIR)),
        X509_get_default_cert_dir(),
        fs::path(X509_get_default_cert_file()).parent_path(),
    };
    for (const fs::path &place : places) {
        std::error_code error;
        EXPECT_FALSE(fs::create_directories(place, error) || fs::is_directory(place))
            << place.string() << " can be made";
        EXPECT_FALSE(std::ofstream(place / "openssl.cnf").is_open()) << place.string();
    }
}

// setCaFile parses PEM: the first OpenSSL call the DLL sees is that export's.
TEST(OpenSslConfigTest, PlantedConfigurationHasNoEffect) {
    OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    testing_support::ScopedTempDir dir;
    std::ofstream("planted.cnf", std::ios::binary) << kPlantedConfig;
    const std::string planted = (dir.path() / "planted.cnf").string();
    testing_support::setEnvironment("OPENSSL_CONF", planted.c_str());

    const quilvo_pki::KeyAndCert ca = quilvo_pki::makeCertificateAuthority("Quilvo Config CA");
    std::ofstream("ca.pem", std::ios::binary) << ca.certPem;
    ASSERT_EQ(QUILVO_OK, setCaFile("ca.pem")) << errorDetail();
    const quilvo_pki::KeyAndCert issued = quilvo_pki::issueServerCertificate(ca, {"localhost"}, {});
    ScriptedServer server(
        Script().send(testing_support::okReply("<Response><statusCode>000000</statusCode></Response>")),
                          {issued.keyPem, issued.certPem});
    ASSERT_EQ(QUILVO_OK, init("https://localhost", server.port()));
    ASSERT_EQ(QUILVO_OK, setAccount("AC1", "token"));
    AccountInfoResult account{};
    EXPECT_EQ(QUILVO_OK, queryAccountInfo(&account)) << errorDetail() << " " << account.statusMsg;
    unInit();

    // The file bites when read: loaded on purpose, a new context takes its
    // limit (last, since its settings are process-wide from here on).
    OPENSSL_load_builtin_modules();
    std::unique_ptr<OSSL_LIB_CTX, decltype(&OSSL_LIB_CTX_free)> other(OSSL_LIB_CTX_new(),
                                                                      OSSL_LIB_CTX_free);
    ASSERT_EQ(1, OSSL_LIB_CTX_load_config(other.get(), planted.c_str()));
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> bitten(
        SSL_CTX_new_ex(other.get(), nullptr, TLS_client_method()), SSL_CTX_free);
    ASSERT_NE(nullptr, bitten);
    EXPECT_EQ(TLS1_VERSION, SSL_CTX_get_max_proto_version(bitten.get()));
    testing_support::setEnvironment("OPENSSL_CONF", "");
}

}  // namespace
