// Paths the host hands over are texts in its code page: a Chinese log folder
// and CA file work whether the host speaks GBK or UTF-8. On POSIX systems
// the host's bytes are the name; on Windows the name is the characters they
// stand for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "QuilvoRestSDK.h"
#include "https/THttpClient.h"
#include "https/TransportSettings.h"
#include "log/Log.h"
#include "pki/TestPki.h"
#include "support/Platform.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Script;
using testing_support::ScriptedServer;

// One name in two spellings: host is what goes into the library calls, while utf8 serves onDisk,
// which needs the real characters to find the same file on Windows.
struct HostName {
    std::string host;  // the bytes the host passes
    std::string utf8;  // the characters they stand for
};

// The file the system names by what the host passed.
fs::path onDisk(const HostName &name) {
    // A narrow fs::path on Windows would be read in the system's code page, so the name goes
    // through u8path there; elsewhere the bytes are taken as they are.
    return testing_support::kWindows ? fs::u8path(name.utf8) : fs::path(name.host);
}

struct CodePageCase {
    const char *codePage;  // null: the default, GBK
    HostName folder;
    HostName caFile;
};

// In the first case the spellings differ: the folder is 8 bytes for the host and 12 in UTF-8. In
// the second they are equal, so the host's bytes must pass unchanged.
const CodePageCase kCases[] = {
    {nullptr,
     {"\xC8\xD5\xD6\xBE\xC4\xBF\xC2\xBC", "\xE6\x97\xA5\xE5\xBF\x97\xE7\x9B\xAE\xE5\xBD\x95"},
     {"\xD6\xA4\xCA\xE9.pem", "\xE8\xAF\x81\xE4\xB9\xA6.pem"}},
    {"UTF-8",
     {"\xE6\x97\xA5\xE5\xBF\x97\xE7\x9B\xAE\xE5\xBD\x95", "\xE6\x97\xA5\xE5\xBF\x97\xE7\x9B\xAE\xE5\xBD\x95"},
     {"\xE8\xAF\x81\xE4\xB9\xA6.pem", "\xE8\xAF\x81\xE4\xB9\xA6.pem"}},
};

void PrintTo(const CodePageCase &c, std::ostream *out) {
    *out << (c.codePage ? c.codePage : "the default code page");
}

// A file that cannot be opened reads as an empty text, so a search for a line that must be absent
// also passes when there is no file.
std::string readAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HostPathsTest : public ::testing::TestWithParam<CodePageCase> {
protected:
    // Runs before m_dir is destroyed, so both process-wide settings are dropped while the folder
    // they name still exists.
    void TearDown() override {
        setLogDir(nullptr);
        setCaFile(nullptr);
    }
    testing_support::ScopedTempDir m_dir;
};

TEST_P(HostPathsTest, LogFolderTakesAChineseName) {
    const CodePageCase &c = GetParam();
    if (c.codePage != nullptr) {
        ASSERT_EQ(QUILVO_OK, setCodePage(c.codePage));
    }
    // The folder has to exist before setLogDir, which refuses a missing one, as the last check of
    // this test shows.
    ASSERT_TRUE(fs::create_directory(onDisk(c.folder)));
    ASSERT_EQ(QUILVO_OK, setLogDir(c.folder.host.c_str())) << errorDetail();
    writeLog(kTagApi, "a line for the Chinese folder");
    EXPECT_NE(std::string::npos, readAll(onDisk(c.folder) / "QuilvoRestSDK_1.log")
                                     .find("a line for the Chinese folder"));
    EXPECT_EQ(std::string::npos,
              readAll("QuilvoRestSDK_1.log").find("a line for the Chinese folder"))
        << "not in the working directory";

    // The suffix is ASCII, which has the same bytes in GBK and UTF-8, so the name stays valid text
    // in both cases.
    const std::string missing = c.folder.host + "-missing";
    EXPECT_EQ(QUILVO_ERR_LOG_DIR, setLogDir(missing.c_str())) << "a folder that does not exist";
}

TEST_P(HostPathsTest, CaFileWithAChineseNameIsTrusted) {
    const CodePageCase &c = GetParam();
    if (c.codePage != nullptr) {
        ASSERT_EQ(QUILVO_OK, setCodePage(c.codePage));
    }
    const quilvo_pki::KeyAndCert ca = quilvo_pki::makeCertificateAuthority("Quilvo Path CA");
    // Issued for localhost, the name the client connects to below, so that only the trust in the
    // authority is left to decide.
    const quilvo_pki::KeyAndCert server = quilvo_pki::issueServerCertificate(ca, {"localhost"}, {});
    ASSERT_TRUE(fs::create_directory(onDisk(c.folder)));
    // The temporary stream is closed at the end of this statement, so the whole certificate is on
    // disk before setCaFile is called.
    std::ofstream(onDisk(c.folder) / onDisk(c.caFile), std::ios::binary) << ca.certPem;

    // Joined as plain bytes and not through fs::path, because setCaFile must get the name in the
    // host's code page.
    const std::string caFile = c.folder.host + (testing_support::kWindows ? "\\" : "/") + c.caFile.host;
    ASSERT_EQ(QUILVO_OK, setCaFile(caFile.c_str())) << errorDetail();
    ScriptedServer peer(Script().send("HTTP/1.1 200 OK\r\nContent-Length:0\r\n\r\n"),
                        {server.keyPem, server.certPem});
    THttpClient client("localhost", peer.port(), true);
    const std::string request = "GET / HTTP/1.1\r\n\r\n";
    THttpResponse response;
    // The status is read only if the request succeeded; a failed handshake already makes the left
    // side false.
    EXPECT_TRUE(client.SynHttpRequestData(request.c_str(), static_cast<int>(request.size()),
                                          response) &&
                response.getStatusCode() == 200)
        << "the server's authority, read from the Chinese file name, verifies it";
}

INSTANTIATE_TEST_SUITE_P(CodePages, HostPathsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CodePageCase> &param) {
                             // GoogleTest allows only letters, digits and underscores here, so the
                             // code page's own name with its hyphen would not do.
                             return std::string(param.param.codePage ? "Utf8" : "DefaultGbk");
                         });

}  // namespace
