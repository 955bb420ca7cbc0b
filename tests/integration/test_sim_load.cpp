// The simulator under load and under faults: sixteen client processes over
// TLS lose nothing, a SIGKILL while it writes its state leaves the last
// complete state, and a corrupt state file keeps it from starting.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QuilvoRestSDK.h"
#include "SimServer.h"
#include "StateFile.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::readFile;
using testing_support::waitForText;

constexpr int kClients = 16;
constexpr char kLoadToken[] = "load-token-7c1e";
constexpr char kCrashToken[] = "crash-token-3b8d";

// QUILVO_LOAD_SECONDS sets how long the clients run; CI keeps the default.
int loadSeconds() {
    const char *text = std::getenv("QUILVO_LOAD_SECONDS");
    // atoi gives 0 for text that does not start with a number, so an unset, non-numeric, zero or
    // negative setting all end in the default of 10 seconds, while "30s" still gives 30.
    const int seconds = text != nullptr ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 10;
}

// What the clients printed: each sub-account's name and sid, each message's sid.
struct Acknowledged {
    // Keyed by friendly name. A name acknowledged twice would collapse into one entry and show up
    // as a size mismatch against the server's own list.
    std::map<std::string, std::string> subAccounts;
    std::set<std::string> messages;
};

// Adds one client's output to into, so calling it once per client merges them all. "sub alice S7"
// stores alice with S7, "sms M3" stores M3, and lines of another kind are passed over.
void readClientOutput(const std::string &text, Acknowledged &into) {
    std::istringstream lines(text);
    std::string kind, first, second;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        // An sms line needs only two words. second then keeps whatever an earlier line left in it,
        // which is harmless because only the sub branch reads it.
        words >> kind >> first >> second;
        if (kind == "sub") into.subAccounts[first] = second;
        if (kind == "sms") into.messages.insert(first);
    }
}

TEST(SimLoad, SixteenClientsOverTlsLoseNothing) {
    testing_support::ScopedTempDir dir;
    quilvo_sim::Options options;
    options.accounts.push_back({"AC1", kLoadToken});
    options.appIds = {"APP1"};
    options.statePath = (dir.path() / "state.json").string();
    // Room for every message the run acknowledges: this is about losing none, not the bound.
    options.keep = 1000000;
    quilvo_sim::Server server(options);
    ASSERT_TRUE(server.start()) << server.error();

    const int seconds = loadSeconds();
    std::vector<std::unique_ptr<ChildProcess>> clients;
    for (int i = 0; i < kClients; ++i) {
        const fs::path own = dir.path() / ("client-" + std::to_string(i));
        fs::create_directory(own);
        clients.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{QUILVO_LOAD_CLIENT, server.serverAddress(),
                                     std::to_string(server.port()), server.caPemPath(), "AC1",
                                     kLoadToken, "APP1", std::to_string(i),
                                     std::to_string(seconds)},
            own / "out.txt", own));
    }
    Acknowledged acked;
    for (int i = 0; i < kClients; ++i) {
        const fs::path out = dir.path() / ("client-" + std::to_string(i)) / "out.txt";
        EXPECT_TRUE(clients[i]->succeeds((seconds + 60) * 1000)) << readFile(out);
        readClientOutput(readFile(out), acked);
    }
    EXPECT_GE(acked.subAccounts.size(), static_cast<std::size_t>(kClients));
    std::cout << kClients << " clients, " << seconds << " s: " << acked.subAccounts.size()
              << " sub-accounts and " << acked.messages.size() << " messages acknowledged\n";

    const auto subAccounts = server.subAccounts();
    EXPECT_EQ(acked.subAccounts.size(), subAccounts.size());
    for (const auto &s : subAccounts) {
        EXPECT_EQ(acked.subAccounts[s.friendlyName], s.subAccountSid) << s.friendlyName;
    }
    const auto messages = server.messages();
    EXPECT_EQ(acked.messages.size(), messages.size());
    for (const auto &m : messages) EXPECT_EQ(1u, acked.messages.count(m.smsMessageSid));

    server.stop();  // writes the last messages
    std::string error;
    const auto saved = quilvo_sim::loadStateFile(options.statePath, error);
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(subAccounts.size(), saved->subAccounts.size());
    EXPECT_EQ(messages.size(), saved->messages.size()) << "the messages are kept too";
}

// The simulator as its own program, on a port it reports.
class SimProgram {
public:
    // Port 0 lets the system pick a free port, which port() then reads back from the program's
    // output.
    SimProgram(const fs::path &dir, const std::string &statePath)
        : m_out(dir / "sim.out"),
          m_process({QUILVO_SIM_BINARY, "--plain", "--port", "0", "--account",
                     std::string("AC1:") + kCrashToken, "--app-id", "APP1", "--state", statePath},
                    m_out) {}

    // The port once it serves; 0 when it did not come up.
    int port() {
        // The wait is for the closing line of the start-up text, so the address line is expected
        // to be in the file by the time it is read.
        if (!waitForText(m_out, "Stop with Ctrl-C.", 20000)) return 0;
        std::smatch found;
        // The match results point into this string, so it has to be a named variable that lives
        // until found[1] has been converted.
        const std::string text = readFile(m_out);
        const std::regex serving("serving http://127\\.0\\.0\\.1:([0-9]+)");
        return std::regex_search(text, found, serving) ? std::stoi(found[1]) : 0;
    }
    ChildProcess &process() { return m_process; }
    std::string output() const { return readFile(m_out); }

private:
    // Declared before m_process because members are initialised in this order and the process is
    // given this path as its output file.
    fs::path m_out;
    ChildProcess m_process;
};

// Polls the process's open files until one has `part` in its name.
bool waitForOpenFile(pid_t pid, const std::string &part, int ms) {
    // On Linux this directory holds one symbolic link per open descriptor, each pointing to the
    // file's path.
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Loops without sleeping, because the file of interest is open only for the length of one save
    // and a pause could miss it.
    while (std::chrono::steady_clock::now() < until) {
        std::error_code error;
        for (fs::directory_iterator it(fds, error), end; !error && it != end; it.increment(error)) {
            std::error_code ignored;
            // A descriptor can be closed between the listing and this read. The call then returns
            // an empty path, which does not match, and the scan goes on.
            if (fs::read_symlink(it->path(), ignored).string().find(part) != std::string::npos) {
                return true;
            }
        }
        // The directory could not be listed, as happens once the process is gone, so waiting out
        // the time would bring nothing.
        if (error) return false;
    }
    return false;
}

std::set<std::string> namesIn(const std::vector<quilvo_sim::SubAccount> &subAccounts) {
    std::set<std::string> names;
    for (const auto &s : subAccounts) names.insert(s.friendlyName);
    return names;
}

TEST(SimCrash, KilledWhileSavingRestartsWithTheLastCompleteState) {
    testing_support::ScopedTempDir dir;
    const std::string path = (dir.path() / "state.json").string();
    std::set<std::string> acked;
    // The create a kill cut off may have been saved without its answer.
    std::set<std::string> inFlight;
    constexpr int kRounds = 5;
    // A state large enough that a save takes a while to write, small enough
    // that creates fold the journal into it every thousand or so.
    std::vector<quilvo_sim::SubAccount> ballast(600);
    for (std::size_t i = 0; i < ballast.size(); ++i) {
        const std::string n = std::to_string(i);
        ballast[i] = {"APP1",        "SID" + n, "TOKEN" + n,
                      "VOIP" + n,    "PWD" + n, "2016-11-10 05:36:27",
                      "ballast-" + n};
    }
    std::string saveError;
    ASSERT_TRUE(quilvo_sim::saveStateFile(path, {ballast, {}}, saveError)) << saveError;
    for (const auto &b : ballast) acked.insert(b.friendlyName);
    std::string lastAcked = ballast.back().friendlyName;
    for (int round = 0; round < kRounds; ++round) {
        SimProgram sim(dir.path(), path);
        const int port = sim.port();
        ASSERT_NE(0, port) << "round " << round << ": " << sim.output();
        ASSERT_EQ(QUILVO_OK, init("http://127.0.0.1", port));
        ASSERT_EQ(QUILVO_OK, setAccount("AC1", kCrashToken));
        ASSERT_EQ(QUILVO_OK, setAppId("APP1"));
        ASSERT_EQ(QUILVO_OK, setTimeout(5000));
        SubAccountResult found;
        EXPECT_EQ(QUILVO_OK, querySubAccount(&found, lastAcked.c_str()))
            << lastAcked << ": " << found.statusMsg;

        // Creation never pauses; the kill waits for a save to be under way:
        // a create's line going into the journal, or the journal folded into the file.
        std::atomic<bool> cutSave{false};
        std::thread killer([&sim, &cutSave] {
            cutSave = waitForOpenFile(sim.process().pid(), "state.json.", 10000);
            sim.process().kill(SIGKILL);
        });
        for (int n = 0; n < 100000; ++n) {
            const std::string name = "crash-" + std::to_string(round) + "-" + std::to_string(n);
            SubAccountResult created;
            if (createSubAccount(&created, name.c_str()) != QUILVO_OK) {
                inFlight.insert(name);
                break;
            }
            acked.insert(name);
            lastAcked = name;
        }
        killer.join();
        ASSERT_TRUE(sim.process().waitFor(10000)) << "round " << round;
        EXPECT_TRUE(cutSave) << "round " << round << ": no save was seen under way";
        unInit();

        std::string error;
        const auto saved = quilvo_sim::loadStateFile(path, error);
        ASSERT_TRUE(saved) << "round " << round << ": " << error;
        const std::set<std::string> names = namesIn(saved->subAccounts);
        for (const std::string &name : acked) EXPECT_EQ(1u, names.count(name)) << name;
        for (const std::string &name : names) {
            EXPECT_TRUE(acked.count(name) + inFlight.count(name) == 1) << name;
        }
    }
    setTimeout(30000);
}

TEST(SimCrash, CorruptStateFileIsRefusedWithAClearMessageAndKept) {
    testing_support::ScopedTempDir dir;
    const std::string path = (dir.path() / "state.json").string();
    // Valid JSON up to a cut in the middle of the first sub-account, like a file whose writing was
    // interrupted.
    const std::string corrupt = "{\"version\":1,\"subAccounts\":[{\"appId\":\"APP1\",";
    { std::ofstream(path, std::ios::binary) << corrupt; }
    SimProgram sim(dir.path(), path);
    // A simulator that had started serving would keep running, so a missing status after 20
    // seconds means it accepted the file.
    const auto status = sim.process().waitFor(20000);
    ASSERT_TRUE(status) << "it must not start serving";
    // WIFEXITED rules out an end by a signal, so a crash does not pass for an orderly refusal.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0);
    const std::string said = sim.output();
    EXPECT_NE(std::string::npos, said.find("state file " + path + " does not load (left as it is)"))
        << said;
    EXPECT_EQ(std::string::npos, said.find("serving")) << said;
    EXPECT_EQ(corrupt, readFile(path));
}

}  // namespace
