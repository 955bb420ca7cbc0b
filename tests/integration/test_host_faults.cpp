// Faults of the host around the library: a log directory that cannot take
// a file, a disk that fills under the log, a CA file that goes away, the
// client torn down and made again between operations.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "QuilvoRestSDK.h"
#include "SimServer.h"
#include "support/HttpReplies.h"
#include "support/OperationProbe.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {


namespace fs = std::filesystem;
using testing_support::kOperationCount;
using testing_support::kOperationNames;
using testing_support::probeOperation;
using testing_support::Script;
using testing_support::ScriptedServer;

const std::string kGood = testing_support::okReply(
    "<Response><statusCode>000000</statusCode><statusMsg>ok</statusMsg></Response>");

using testing_support::countOf;

void connectTo(const ScriptedServer &server) {
    ASSERT_EQ(QUILVO_OK, init("http://127.0.0.1", server.port()));
    ASSERT_EQ(QUILVO_OK, setAccount("AC1", "faults-token"));
    ASSERT_EQ(QUILVO_OK, setAppId("app1"));
}

class HostFaultsTest : public ::testing::Test {
protected:
    void TearDown() override {
        unInit();
        setCaFile(nullptr);
    }

    testing_support::ScopedTempDir m_dir;
};

TEST_F(HostFaultsTest, UnwritableLogDirectoryLosesLinesButNotOperations) {
    // A current directory that no longer exists refuses every new file, to
    // root as well. The logger keeps a file it has opened, so the directory
    // goes before the first line.
    const fs::path gone = m_dir.path() / "gone";
    fs::create_directory(gone);
    fs::current_path(gone);
    fs::remove(gone);

    testing::internal::CaptureStdout();
    ScriptedServer server{Script().send(kGood)};
    connectTo(server);
    for (int op = 0; op < kOperationCount; ++op) {
        const auto probe = probeOperation(op, {});
        EXPECT_EQ(QUILVO_OK, probe.code) << kOperationNames[op];
        EXPECT_EQ("", probe.fault) << kOperationNames[op];
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::size_t failures = countOf(out, "open file error ");
    ASSERT_GT(failures, 0u);
    EXPECT_EQ(failures * std::string("open file error ").size(), out.size()) << out;

    // Each failed line took a number: the next file is the one after them.
    fs::current_path(m_dir.path());
    EXPECT_EQ(QUILVO_OK, probeOperation(0, {}).code);
    EXPECT_TRUE(fs::exists("QuilvoRestSDK_" + std::to_string(failures + 1) + ".log"));
    EXPECT_FALSE(fs::exists("QuilvoRestSDK_" + std::to_string(failures) + ".log"));
}

// In a child (the death-test machinery runs it in a fresh process): a file
// size limit with SIGXFSZ ignored, so every write past it fails with EFBIG.
// Exits with 0 when all nine operations worked and the log kept its limit.
[[noreturn]] void operationsOnAFullDisk() {
    constexpr rlim_t kLimit = 600;
    int failed = 0;
    {
        ScriptedServer server{Script().send(kGood)};
        connectTo(server);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kLimit, kLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(100);
        for (int op = 0; op < kOperationCount; ++op) {
            const auto probe = probeOperation(op, {});
            if (probe.code != QUILVO_OK || !probe.fault.empty()) failed = 1 + op;
        }
        unInit();
    }
    std::error_code error;
    const auto size = fs::file_size("QuilvoRestSDK_1.log", error);
    if (error || size == 0 || size > kLimit) failed = 99;
    std::exit(failed);
}

TEST_F(HostFaultsTest, FullDiskUnderTheLogLeavesOperationsWorking) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(operationsOnAFullDisk(), ::testing::ExitedWithCode(0), "")
        << "exit code 1-9: that operation failed; 99: the log broke its limit";
}

class CaFileTest : public HostFaultsTest {
protected:
    void SetUp() override {
        quilvo_sim::Options options;
        options.accounts.push_back({"AC1", "faults-token"});
        m_server = std::make_unique<quilvo_sim::Server>(options);
        ASSERT_TRUE(m_server->start()) << m_server->error();
        ASSERT_EQ(QUILVO_OK, init(m_server->serverAddress().c_str(), m_server->port()));
        ASSERT_EQ(QUILVO_OK, setAccount("AC1", "faults-token"));
    }
    // A copy of the simulator's CA that the test may remove.
    std::string caCopy(const char *name) {
        const fs::path copy = m_dir.path() / name;
        fs::copy_file(m_server->caPemPath(), copy);
        return copy.string();
    }

    std::unique_ptr<quilvo_sim::Server> m_server;
};

TEST_F(CaFileTest, RemovedBeforeTheFirstExchangeFailsTheCallCleanly) {
    const std::string ca = caCopy("ca.pem");
    ASSERT_EQ(QUILVO_OK, setCaFile(ca.c_str()));
    fs::remove(ca);
    const auto probe = probeOperation(0, {});
    EXPECT_EQ(QUILVO_ERR_HTTP_REQUEST, probe.code);
    EXPECT_EQ("", probe.fault);
    // Set again once it is back, it is read again.
    fs::copy_file(m_server->caPemPath(), ca);
    ASSERT_EQ(QUILVO_OK, setCaFile(ca.c_str()));
    EXPECT_EQ(QUILVO_OK, probeOperation(0, {}).code);
}

TEST_F(CaFileTest, RemovedAfterAnExchangeIsStillTrusted) {
    const std::string ca = caCopy("ca.pem");
    ASSERT_EQ(QUILVO_OK, setCaFile(ca.c_str()));
    EXPECT_EQ(QUILVO_OK, probeOperation(0, {}).code);
    fs::remove(ca);
    EXPECT_EQ(QUILVO_OK, probeOperation(0, {}).code);
    EXPECT_EQ(QUILVO_ERR_CA_FILE, setCaFile(ca.c_str())) << "a missing file is refused";
    EXPECT_EQ(QUILVO_OK, probeOperation(0, {}).code) << "and the setting stays";
}

TEST_F(HostFaultsTest, UnInitAndInitBetweenOperations) {
    ScriptedServer server{Script().send(kGood)};
    for (int op = 0; op < kOperationCount; ++op) {
        connectTo(server);
        const auto first = probeOperation(op, {});
        EXPECT_EQ(QUILVO_OK, first.code) << kOperationNames[op];
        ASSERT_EQ(QUILVO_OK, unInit());
        const auto orphan = probeOperation(op, {});
        EXPECT_EQ(QUILVO_ERR_NO_CLIENT, orphan.code) << kOperationNames[op];
        EXPECT_EQ("", orphan.fault) << kOperationNames[op];
        connectTo(server);
        EXPECT_EQ(QUILVO_OK, probeOperation(op, {}).code) << kOperationNames[op];
        ASSERT_EQ(QUILVO_OK, unInit());
    }
    EXPECT_EQ(2 * kOperationCount, server.connections()) << "no call without a client connects";
}

}  // namespace
