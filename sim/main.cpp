// quilvo-sim: the platform simulator as a program of its own.
#include <openssl/rand.h>
#include <pthread.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "SimServer.h"

namespace {

constexpr char kDemoSid[] = "SIMDEMO000000000000000000000001";
constexpr char kDemoAppId[] = "SIMDEMOAPP000000000000000000001";
constexpr int kDefaultPort = 8883;

std::string randomHex(int bytes) {
    std::vector<unsigned char> raw(static_cast<size_t>(bytes));
    if (RAND_bytes(raw.data(), bytes) != 1) return "";
    std::string hex;
    char pair[3];
    for (unsigned char b : raw) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

bool parseAccount(const std::string &text, quilvo_sim::Account &account) {
    size_t colon = text.find(':');
    if (colon == 0 || colon == std::string::npos || colon + 1 == text.size()) return false;
    account.sid = text.substr(0, colon);
    account.token = text.substr(colon + 1);
    return true;
}

// The demo token is random per run and shown only to a person at a
// terminal; piped output (a log, a CI transcript) never carries it.
void printDemoAccount(const quilvo_sim::Account &demo) {
    std::cout << "  demo account:   " << demo.sid << "\n";
    if (isatty(STDOUT_FILENO)) {
        std::cout << "  demo token:     " << demo.token << "\n";
    } else {
        std::cout << "  demo token:     (not shown: output is not a terminal; pass --account)\n";
    }
}

void printReachability(const quilvo_sim::Server &server, const quilvo_sim::Options &options,
                       bool demo) {
    std::cout << "quilvo-sim serving " << server.serverAddress() << ":" << server.port() << "\n"
              << "  init(server, port): \"" << server.serverAddress() << "\", " << server.port()
              << "\n";
    if (options.tls) std::cout << "  CA certificate: " << server.caPemPath() << " (setCaFile)\n";
    if (demo) {
        printDemoAccount(options.accounts.front());
    } else {
        for (const auto &account : options.accounts) {
            std::cout << "  account:        " << account.sid << "\n";
        }
    }
    for (const auto &appId : options.appIds) std::cout << "  app id:         " << appId << "\n";
    std::cout << "  timestamp window: " << options.timestampWindowSeconds << " s\n"
              << "Stop with Ctrl-C." << std::endl;
}

void printRequest(const quilvo_sim::RecordedRequest &rec) {
    static std::mutex outputMutex;
    std::lock_guard<std::mutex> lock(outputMutex);
    std::cout << rec.method << " " << rec.path << " -> " << rec.httpStatus
              << (rec.statusCode.empty() ? "" : " " + rec.statusCode) << std::endl;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"quilvo-sim: a local simulator of the platform's REST server"};
    std::vector<std::string> accountTexts;
    quilvo_sim::Options options;
    options.port = kDefaultPort;
    bool plain = false;
    app.add_option("--account", accountTexts, "SID:TOKEN of a main account (repeatable)");
    app.add_option("--app-id", options.appIds, "a known application id (repeatable)");
    app.add_option("--port", options.port, "port to listen on, 0 for any free one")
        ->check(CLI::Range(0, 65535));
    app.add_flag("--plain", plain, "plain TCP instead of TLS");
    app.add_option("--ca-out", options.caPemPath,
                   "where to write the generated CA certificate (default: a temporary file)");
    app.add_option("--window", options.timestampWindowSeconds,
                   "accepted timestamp skew in seconds, either side")
        ->check(CLI::NonNegativeNumber);
    CLI11_PARSE(app, argc, argv);
    options.tls = !plain;

    for (const auto &text : accountTexts) {
        quilvo_sim::Account account;
        if (!parseAccount(text, account)) {
            std::cerr << "quilvo-sim: --account wants SID:TOKEN\n";
            return 2;
        }
        options.accounts.push_back(account);
    }
    bool demo = options.accounts.empty();
    if (demo) {
        quilvo_sim::Account account;
        account.sid = kDemoSid;
        account.token = randomHex(16);
        options.accounts.push_back(account);
    }
    if (options.appIds.empty()) options.appIds.push_back(kDemoAppId);
    options.onRequest = printRequest;

    // Block the stop signals before any thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    quilvo_sim::Server server(options);
    if (!server.start()) {
        std::cerr << "quilvo-sim: " << server.error() << "\n";
        return 1;
    }
    printReachability(server, options, demo);
    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    std::cout << "quilvo-sim stopped" << std::endl;
    return 0;
}
