// quilvo-bench: calls per second, client CPU and heap per call of the
// library's account query against libcurl sending the same request, row by
// row (fresh, resumed and kept-alive TLS, plain HTTP), in interleaved rounds
// against the embedded simulator, a private nginx or a given server.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CurlClient.h"
#include "FloorClient.h"
#include "HeapCount.h"
#include "LibraryClient.h"
#include "Measure.h"
#include "NginxServer.h"
#include "QuilvoRestSDK.h"
#include "ResultTable.h"
#include "SimServer.h"

namespace {

using quilvo_bench::Comparison;
using quilvo_bench::Mode;
using quilvo_bench::Reuse;
using quilvo_bench::RunResult;
using quilvo_bench::Target;
using quilvo_bench::Trust;

// startSimulator registers this pair as the server's account and targetOf hands the same pair to
// the clients, so both ends sign with the same values.
constexpr char kSid[] = "ACbench0000000000000000000000001";
constexpr char kToken[] = "bench-token-0000000000000000001";

// The initialisers are the values used when an option is not given. An empty text or a 0 for
// growth means the feature or filter is off.
struct BenchArgs {
    int calls = 200;
    int rounds = 5;
    int warmup = 5;
    int threads = 1;
    int growth = 0;
    std::string only;
    std::string row;
    int logLevel = 1;
    std::string server;
    int port = 0;
    std::string caFile;
    bool nginx = false;
    std::vector<int> nginxCpus;
};

// Where the TLS rows and the plain rows go; an empty address skips them.
struct Targets {
    Target tls;
    Target freshTls;  // for the fresh rows
    Target plain;
    // The servers are owned here next to the targets that name their addresses, so they live until
    // main ends and cover every run.
    std::vector<std::unique_ptr<quilvo_sim::Server>> simulators;
    std::unique_ptr<quilvo_bench::NginxServer> nginx;
};

// Returns null when the server does not start, after printing its error, so the caller only has to
// pass the failure on.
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

Target targetOf(const quilvo_sim::Server &server) {
    // Filled by position in the order of Target's fields; refusesResumption is not given and keeps
    // its default of false.
    return {server.serverAddress(), server.port(), server.caPemPath(), kSid, kToken};
}

// getenv returns null for an unset variable, which must not reach a std::string. Unset and empty
// look the same to the caller.
std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool givenServer(const BenchArgs &args, Targets &targets) {
    const Target given{args.server, args.port, args.caFile, environment("QUILVO_ACCOUNT_SID"),
                       environment("QUILVO_ACCOUNT_TOKEN")};
    if (given.sid.empty() || given.token.empty()) {
        std::fprintf(stderr,
                     "quilvo-bench: --server needs QUILVO_ACCOUNT_SID and QUILVO_ACCOUNT_TOKEN\n");
        return false;
    }
    (args.server.rfind("https://", 0) == 0 ? targets.tls : targets.plain) = given;
    targets.freshTls = targets.tls;
    return true;
}

// The simulator's CA stands for the system store of both clients.
void trustForSystemStore(const std::string &caPem) {
    // The last argument of 1 replaces a value already in the environment. OpenSSL looks at this
    // variable when it loads its default paths, so it is set before compare creates the clients.
    if (!caPem.empty()) setenv("SSL_CERT_FILE", caPem.c_str(), 1);
}

bool startTargets(const BenchArgs &args, Targets &targets) {
    // A given server returns here: no simulator or nginx is started, and the system store stays as
    // the environment has it.
    if (!args.server.empty()) return givenServer(args, targets);
    // Both simulators start whatever --only or --row say; those filters are applied later, in
    // modes.
    for (const bool tls : {true, false}) {
        auto server = startSimulator(tls);
        if (!server) return false;
        (tls ? targets.tls : targets.plain) = targetOf(*server);
        // The target has to be read from the server above, before this move leaves the local
        // pointer empty.
        targets.simulators.push_back(std::move(server));
    }
    if (args.nginx) {
        // The simulator's reply, served by nginx as a fixed text.
        targets.nginx = std::make_unique<quilvo_bench::NginxServer>(args.nginxCpus);
        std::string why;
        // nginx is started from the TLS simulator's target, so the simulators must be up first.
        // Its own targets then take the place of theirs, and the simulators stay owned.
        if (!targets.nginx->start(targets.tls, why)) {
            std::fprintf(stderr, "quilvo-bench: nginx: %s\n", why.c_str());
            return false;
        }
        targets.tls = targets.nginx->tlsTarget();
        targets.plain = targets.nginx->plainTarget();
    }
    // nginx offers a separate target for the fresh rows; without it one TLS server serves fresh,
    // resumed and kept-alive rows.
    targets.freshTls = targets.nginx ? targets.nginx->freshTlsTarget() : targets.tls;
    // Has to follow the nginx block, which may have replaced the TLS target and with it the CA
    // path.
    trustForSystemStore(targets.tls.caPemPath);
    return true;
}

std::vector<Mode> modes(const BenchArgs &args) {
    // The names are keys as well as labels: --row matches them exactly, and main looks up "tls
    // resumed" and "tls fresh, CA file" by text. Renaming one of those two without main drops the
    // extra comparison without an error.
    const std::vector<Mode> all = {
        {"tls fresh, CA file", true, Trust::CaFile, Reuse::Fresh},
        {"tls fresh, system store", true, Trust::SystemStore, Reuse::Fresh},
        {"tls resumed", true, Trust::CaFile, Reuse::Resumed},
        {"tls keep-alive", true, Trust::CaFile, Reuse::KeptAlive},
        {"http", false, Trust::CaFile, Reuse::Fresh},
        {"http keep-alive", false, Trust::CaFile, Reuse::KeptAlive},
    };
    std::vector<Mode> chosen;
    for (const Mode &mode : all) {
        // "tcp" stands for the rows without TLS. Both filters must agree, so --only tcp with --row
        // "tls resumed" chooses nothing.
        if (!args.only.empty() && args.only != (mode.tls ? "tls" : "tcp")) continue;
        if (!args.row.empty() && args.row != mode.name) continue;
        chosen.push_back(mode);
    }
    return chosen;
}

// Returns a reference into targets, not a copy, so targets has to outlive its use. Plain rows
// share one target whether fresh or kept alive.
const Target &targetFor(const Targets &targets, const Mode &mode) {
    if (!mode.tls) return targets.plain;
    return mode.reuse == Reuse::Fresh ? targets.freshTls : targets.tls;
}

// Rounds interleaved row by row, the client that goes first rotating, so
// drift in the machine's speed falls on all alike.
std::vector<Comparison> compare(const BenchArgs &args, const Targets &targets) {
    // These four lists share one index: entry i of each belongs to the same row.
    std::vector<Comparison> rows;
    std::vector<std::unique_ptr<quilvo_bench::LibraryClient>> libraries;
    std::vector<std::unique_ptr<quilvo_bench::CurlClient>> curls;
    std::vector<std::unique_ptr<quilvo_bench::FloorClient>> floors;
    for (const Mode &mode : modes(args)) {
        const Target &target = targetFor(targets, mode);
        // Skips before the first push, so that the four lists stay the same length.
        if (target.serverAddress.empty()) continue;
        rows.push_back({mode, {}, {}, {}});
        // Each row keeps its three clients through all rounds; what a client holds on to can
        // therefore carry over from one round to the next, and the warm-up calls run again each
        // time.
        libraries.push_back(
            std::make_unique<quilvo_bench::LibraryClient>(target, mode, args.logLevel));
        curls.push_back(std::make_unique<quilvo_bench::CurlClient>(target, mode));
        floors.push_back(std::make_unique<quilvo_bench::FloorClient>(target, mode));
    }
    for (int round = 0; round < args.rounds; ++round) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::function<void()> runs[] = {
                [&] { rows[i].quilvo.push_back(measure(*libraries[i], args.warmup, args.calls)); },
                [&] { rows[i].curl.push_back(measure(*curls[i], args.warmup, args.calls)); },
                [&] { rows[i].floor.push_back(measure(*floors[i], args.warmup, args.calls)); },
            };
            // Round 0 runs quilvo, libcurl, floor; round 1 starts with libcurl and round 2 with
            // the floor. Over the default 5 rounds quilvo and libcurl go first twice and the floor
            // once, so a multiple of 3 spreads the lead evenly.
            for (int k = 0; k < 3; ++k) runs[(round + k) % 3]();
        }
    }
    return rows;
}

// Null when a filter or an empty target left the row out. The pointer leads into rows, so the list
// must not change while it is in use.
const Comparison *rowNamed(const std::vector<Comparison> &rows, const std::string &name) {
    for (const Comparison &row : rows) {
        if (row.mode.name == name) return &row;
    }
    return nullptr;
}

// The library from one thread and from many, rounds interleaved; only rows
// whose calls need no configuration call in between.
std::vector<quilvo_bench::Scaling> scale(const BenchArgs &args, const Targets &targets) {
    std::vector<quilvo_bench::Scaling> rows;
    for (const Mode &mode : modes(args)) {
        const Target &target = targetFor(targets, mode);
        if (target.serverAddress.empty()) continue;
        // measureThreads takes a factory instead of a finished client. The lambda refers to this
        // iteration's target and mode, so it must not be kept beyond it.
        auto make = [&]() -> std::unique_ptr<quilvo_bench::BenchClient> {
            return std::make_unique<quilvo_bench::LibraryClient>(target, mode, args.logLevel);
        };
        // Builds a client just to ask it, and drops it again at the end of the condition.
        if (make()->preparesSettings()) continue;
        auto makeFloor = [&]() -> std::unique_ptr<quilvo_bench::BenchClient> {
            return std::make_unique<quilvo_bench::FloorClient>(target, mode);
        };
        quilvo_bench::Scaling row{mode.name, args.threads, {}, {}, {}};
        for (int round = 0; round < args.rounds; ++round) {
            // One round holds one thread, many threads and the floor back to back, so entry i of
            // the three lists comes from about the same time and can be paired for the ratios.
            row.one.push_back(quilvo_bench::measureThreads(make, 1, args.warmup, args.calls));
            row.many.push_back(
                quilvo_bench::measureThreads(make, args.threads, args.warmup, args.calls));
            row.floorMany.push_back(
                quilvo_bench::measureThreads(makeFloor, args.threads, args.warmup, args.calls));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Resident memory across many calls of the library: after a tenth of them
// (buffers and caches warm) and after all.
bool reportGrowth(const BenchArgs &args, const Targets &targets) {
    bool ok = true;
    for (const Mode &mode : modes(args)) {
        const Target &target = targetFor(targets, mode);
        if (target.serverAddress.empty()) continue;
        quilvo_bench::LibraryClient library(target, mode, args.logLevel);
        // With --growth 1000 this makes 100 calls, and the second run then makes 1000 more, so the
        // printed difference covers those 1000. Below 10 the integer division gives a warm run of
        // 0 calls.
        const RunResult warm = measure(library, 0, args.growth / 10);
        const long before = quilvo_bench::currentRssKiB();
        const RunResult run = measure(library, 0, args.growth);
        const long after = quilvo_bench::currentRssKiB();
        std::printf("%-24s RSS %ld KiB after %d calls, %ld KiB after %d more (%+ld KiB)%s\n",
                    mode.name.c_str(), before, warm.calls, after, run.calls, after - before,
                    warm.failures + run.failures > 0 ? ", with failures" : "");
        // Failed calls decide the result, not the amount of growth. The runs come before this
        // line, so a failing row does not keep later rows from being measured.
        ok = ok && warm.failures + run.failures == 0;
    }
    return ok;
}

// Looks at the clients compared against too: a failed libcurl or floor call also turns the exit
// code to 1, since its ratios would rest on failed calls.
bool anyFailure(const std::vector<Comparison> &rows,
                const std::vector<quilvo_bench::Scaling> &scaling) {
    for (const Comparison &row : rows) {
        if (quilvo_bench::anyFailure(row.quilvo) || quilvo_bench::anyFailure(row.curl) ||
            quilvo_bench::anyFailure(row.floor)) {
            return true;
        }
    }
    for (const quilvo_bench::Scaling &row : scaling) {
        if (quilvo_bench::anyFailure(row.one) || quilvo_bench::anyFailure(row.many) ||
            quilvo_bench::anyFailure(row.floorMany)) {
            return true;
        }
    }
    return false;
}

void addOptions(CLI::App &app, BenchArgs &args) {
    // The positive checks on calls and rounds keep the medians from running over empty lists or
    // runs of no calls; warm-up and growth may be 0.
    app.add_option("--calls", args.calls, "measured calls per client, row and round")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--rounds", args.rounds, "interleaved rounds; medians are over these")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--warmup", args.warmup, "unmeasured calls before each run")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--threads", args.threads, "also run the library from this many threads")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--growth", args.growth, "resident memory over this many library calls")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--only", args.only, "the rows of one transport only")
        ->check(CLI::IsMember({"tcp", "tls"}));
    app.add_option("--row", args.row, "one row only, by its name (\"tls keep-alive\")");
    app.add_option("--log-level", args.logLevel, "the library's log level (setLogLevel)")
        ->capture_default_str();
    app.add_option("--server", args.server,
                   "a given server (https://host or http://host) instead of the simulator; "
                   "credentials from QUILVO_ACCOUNT_SID and QUILVO_ACCOUNT_TOKEN");
    // The port and the CA file are used together with --server; the simulator and nginx bring
    // their own.
    app.add_option("--port", args.port, "the given server's port");
    app.add_option("--ca-file", args.caFile,
                   "the given server's CA bundle (else the system store)");
    app.add_flag("--nginx", args.nginx,
                 "serve the simulator's account reply from a private nginx instead");
    // Takes one or more values after a single flag, so 8 9 10 gives a list of three. The list is
    // read in the nginx branch of startTargets and has no effect without --nginx.
    app.add_option("--nginx-cpus", args.nginxCpus,
                   "CPUs for nginx's workers, one worker pinned to each (e.g. 8 9 10)")
        ->expected(1, -1);
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"quilvo-bench: the library's account query against libcurl, per call"};
    BenchArgs args;
    addOptions(app, args);
    // Returns from main on a bad option or on --help, before curl is set up or a server is
    // started.
    CLI11_PARSE(app, argc, argv);

    // Stays alive until main ends, and so outlasts the curl clients, which live inside compare.
    quilvo_bench::CurlGlobal curlGlobal;
    if (!curlGlobal.ok()) {
        std::fprintf(stderr, "quilvo-bench: curl_global_init failed\n");
        return 1;
    }
    Targets targets;
    // The reason has already been printed by the step that failed.
    if (!startTargets(args, targets)) return 1;

    const std::vector<Comparison> rows = compare(args, targets);
    quilvo_bench::printComparisons(rows, quilvo_bench::heapCounting());
    quilvo_bench::printFloorSummary(rows);
    const Comparison *resumed = rowNamed(rows, "tls resumed");
    const Comparison *fresh = rowNamed(rows, "tls fresh, CA file");
    // Either row may be missing after --only, --row or a plain server; the line needs both.
    if (resumed != nullptr && fresh != nullptr) {
        quilvo_bench::printVersus("tls resumed quilvo / tls fresh libcurl", resumed->quilvo,
                                  fresh->curl);
    }
    std::vector<quilvo_bench::Scaling> scaling;
    // With one thread scaling stays empty, and anyFailure then has nothing to look at in it.
    if (args.threads > 1) {
        scaling = scale(args, targets);
        quilvo_bench::printScaling(scaling);
    }
    // True when no growth run was asked for or when it had no failed call; it says nothing about
    // how much memory grew.
    const bool grew = args.growth == 0 || reportGrowth(args, targets);
    std::printf("peak RSS %ld KiB\n", quilvo_bench::peakRssKiB());
    // Comes after the last use of the library: compare, scale and reportGrowth have returned, and
    // the clients they held are gone.
    unInit();
    // 1 when a call failed in any table or in the growth run. Filters that match no row leave
    // nothing to fail, so the result is 0.
    return anyFailure(rows, scaling) || !grew ? 1 : 0;
}
