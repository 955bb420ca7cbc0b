// quilvo-bench: calls per second and client CPU per call of the library's
// account query against libcurl sending the same request, both against the
// embedded simulator, over plain TCP and TLS.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CurlClient.h"
#include "LibraryClient.h"
#include "Measure.h"
#include "ResultTable.h"
#include "SimServer.h"

namespace {

using quilvo_bench::TableRow;

constexpr char kSid[] = "ACbench0000000000000000000000001";
constexpr char kToken[] = "bench-token-0000000000000000001";

struct BenchArgs {
    int calls = 500;
    int warmup = 20;
    std::string only;
    int logLevel = 1;
};

std::unique_ptr<quilvo_sim::Server> startSimulator(bool tls) {
    quilvo_sim::Options options;
    quilvo_sim::Account account;
    account.sid = kSid;
    account.token = kToken;
    options.accounts.push_back(account);
    options.tls = tls;
    auto server = std::make_unique<quilvo_sim::Server>(options);
    if (!server->start()) {
        std::fprintf(stderr, "quilvo-bench: simulator: %s\n", server->error().c_str());
        return nullptr;
    }
    return server;
}

quilvo_bench::Target targetOf(const quilvo_sim::Server &server) {
    return {server.serverAddress(), server.port(), server.caPemPath(), kSid, kToken};
}

// Both clients against one simulator; false when the bench could not set up.
bool runTransport(const std::string &transport, const BenchArgs &args,
                  std::vector<TableRow> &rows) {
    std::unique_ptr<quilvo_sim::Server> server = startSimulator(transport == "tls");
    if (!server) return false;
    const quilvo_bench::Target target = targetOf(*server);
    {
        quilvo_bench::LibraryClient library;
        if (!library.configure(target, args.logLevel)) {
            std::fprintf(stderr, "quilvo-bench: %s\n", library.lastFailure().c_str());
            return false;
        }
        rows.push_back({transport, "quilvo", measure(library, args.warmup, args.calls)});
    }
    quilvo_bench::CurlClient curl(target);
    rows.push_back({transport, "libcurl", measure(curl, args.warmup, args.calls)});
    return true;
}

bool anyFailure(const std::vector<TableRow> &rows) {
    for (const TableRow &row : rows) {
        if (row.result.failures > 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"quilvo-bench: the library's account query against libcurl, per call"};
    BenchArgs args;
    app.add_option("--calls", args.calls, "measured calls per client and transport")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--warmup", args.warmup, "unmeasured calls before each measurement")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--only", args.only, "run one transport only")
        ->check(CLI::IsMember({"tcp", "tls"}));
    app.add_option("--log-level", args.logLevel, "the library's log level (setLogLevel)")
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    quilvo_bench::CurlGlobal curlGlobal;
    if (!curlGlobal.ok()) {
        std::fprintf(stderr, "quilvo-bench: curl_global_init failed\n");
        return 1;
    }
    std::vector<TableRow> rows;
    for (const std::string transport : {"tcp", "tls"}) {
        if (!args.only.empty() && args.only != transport) continue;
        if (!runTransport(transport, args, rows)) return 1;
    }
    quilvo_bench::printTable(rows);
    return anyFailure(rows) ? 1 : 0;
}
