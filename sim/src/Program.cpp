/*
 * Turns the parsed flags into a running simulator and keeps it in the foreground until a stop
 * signal. addProgramOptions binds the flags to the fields of one ProgramArgs; after the parse,
 * runProgram completes its copy in a fixed order, accounts, then application ids, then templates,
 * and builds the Sandbox from it. Input that cannot be used returns 2, a failure to get going
 * returns 1, and a stopped run returns 0. Error messages go to stderr under the program's name,
 * everything else to stdout.
 */
#include "Program.h"

#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <mutex>

#include "SimServer.h"
#include "StopSignals.h"
#include "ThrowawayAccount.h"
#include "sandbox/Sandbox.h"

namespace quilvo_sim {
namespace {

// Options alone defaults to port 0, any free one; addProgramOptions puts this in its place before
// the parse, so only an explicit --port 0 asks for a free port.
constexpr int kDefaultPort = 8883;
// glibc gives each new thread an arena of its own, up to eight per core, and
// an arena keeps what it once held: with the console's hundred threads each
// serving a state page now and then, the process would grow to a hundred
// arenas' worth. A few arenas shared by all keep it flat.
constexpr int kMallocArenas = 4;

// Splits at the first colon, so a token may hold colons itself: "AC1:x:y" gives the sid "AC1" and
// the token "x:y". "AC1", ":x" and "AC1:" are refused and leave account untouched. Nothing is
// trimmed, so spaces become part of the sid or token.
bool parseAccount(const std::string &text, Account &account) {
    size_t colon = text.find(':');
    if (colon == 0 || colon == std::string::npos || colon + 1 == text.size()) return false;
    account.sid = text.substr(0, colon);
    account.token = text.substr(colon + 1);
    return true;
}

// The demo token is random per run and shown only to a person at a
// terminal; piped output (a log, a CI transcript) never carries it.
void printDemoAccount(const Account &demo) {
    std::cout << "  demo account:   " << demo.sid << "\n";
    if (isatty(STDOUT_FILENO)) {
        std::cout << "  demo token:     " << demo.token << "\n";
    } else {
        std::cout << "  demo token:     (not shown: output is not a terminal; pass --account)\n";
    }
}

void printConsole(const Sandbox &sandbox, const SandboxSettings &settings) {
    if (!settings.console.enabled) return;
    std::cout << "  console:        " << sandbox.consoleUrl()
              << (settings.console.token.empty() ? " (read-only)"
                                                 : " (faults can be changed with the token)")
              << "\n";
    if (settings.console.host != "127.0.0.1" && settings.console.host != "localhost") {
        std::cout << "  warning: the console is reachable from other hosts\n";
    }
}

// Needs a started server, as the port and the CA path are read back from it and not from options.
void printReachability(const Server &server, const Options &options, bool demo) {
    std::cout << "quilvo-sim serving " << server.serverAddress() << ":" << server.port() << "\n"
              << "  init(server, port): \"" << server.serverAddress() << "\", " << server.port()
              << "\n";
    if (options.tls) std::cout << "  CA certificate: " << server.caPemPath() << " (setCaFile)\n";
    // In a demo run the generated account is the only one, so front() is it. For accounts the user
    // passed, just the sid is printed, never the token.
    if (demo) {
        printDemoAccount(options.accounts.front());
    } else {
        for (const auto &account : options.accounts) {
            std::cout << "  account:        " << account.sid << "\n";
        }
    }
    for (const auto &appId : options.appIds) std::cout << "  app id:         " << appId << "\n";
    for (const auto &[appId, templates] : options.templateIds) {
        std::cout << "  templates of " << appId << ":";
        for (const auto &id : templates) std::cout << " " << id;
        std::cout << "\n";
    }
    if (!options.statePath.empty()) std::cout << "  state file:     " << options.statePath << "\n";
    std::cout << "  timestamp window: " << options.timestampWindowSeconds << " s\n";
}

// Held for a whole line, since each line is built from several writes that would mix when requests
// are answered on several threads.
std::mutex g_outputMutex;

void printRequest(const RecordedRequest &rec) {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    // The status code and the fault bring their own leading space, so a request without them
    // leaves no gap. endl flushes each line, so a log or pipe shows it at once.
    std::cout << rec.method << " " << rec.path << " -> " << rec.httpStatus
              << (rec.statusCode.empty() ? "" : " " + rec.statusCode)
              << (rec.fault.empty() ? "" : " (fault " + rec.fault + ")") << std::endl;
}

void printCallback(const CallbackAttempt &attempt) {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    std::cout << "callback " << attempt.callSid << " #" << attempt.attempt << " -> "
              << attempt.outcome << std::endl;
}

// where is the flag to blame in the message. The text itself is not echoed, as a malformed one may
// still hold a token.
bool addAccount(const std::string &text, const std::string &where, Options &options,
                const std::string &name) {
    Account account;
    if (!parseAccount(text, account)) {
        std::cerr << name << ": " << where << " wants SID:TOKEN\n";
        return false;
    }
    options.accounts.push_back(account);
    return true;
}

// A file keeps the tokens out of argv, where other users could read them.
bool collectAccountsFile(const std::string &path, Options &options, const std::string &name) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << name << ": cannot read --accounts-file " << path << "\n";
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        // getline removes only the newline. In a file with CRLF line ends the '\r' would otherwise
        // become the last character of the token; a line of just "\r" turns empty and is skipped
        // below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (!addAccount(line, "--accounts-file", options, name)) return false;
    }
    return true;
}

// Accounts from --account come first, then those of the file, with duplicates kept. The first bad
// entry ends the run, although the ones before it are already in options. No accounts file counts
// as success.
bool collectAccounts(const ProgramArgs &args, Options &options, const std::string &name) {
    for (const auto &text : args.accountTexts) {
        if (!addAccount(text, "--account", options, name)) return false;
    }
    return args.accountsFile.empty() || collectAccountsFile(args.accountsFile, options, name);
}

}  // namespace

// Splits at the first colon: "A1:7" adds "7" to A1 only, while "7" is added to each application in
// options.appIds, which must therefore be filled before the call. "A1:" and ":7" return false,
// with earlier texts already added.
bool addTemplates(const std::vector<std::string> &texts, Options &options) {
    for (const auto &text : texts) {
        size_t colon = text.find(':');
        std::string id = colon == std::string::npos ? text : text.substr(colon + 1);
        if (id.empty() || colon == 0) return false;
        if (colon != std::string::npos) {
            options.templateIds[text.substr(0, colon)].push_back(id);
            continue;
        }
        for (const auto &appId : options.appIds) options.templateIds[appId].push_back(id);
    }
    return true;
}

// The options hold references into args, which the parse writes to, so args must outlive the parse
// of app.
void addProgramOptions(CLI::App &app, ProgramArgs &args) {
    args.options.port = kDefaultPort;
    app.add_option("--account", args.accountTexts,
                   "SID:TOKEN of a main account (repeatable; visible to other users in the "
                   "process list, prefer --accounts-file)");
    app.add_option("--accounts-file", args.accountsFile, "file of main accounts, SID:TOKEN a line");
    app.add_option("--app-id", args.options.appIds, "a known application id (repeatable)");
    app.add_option("--template", args.templateTexts,
                   "[APP:]TEMPLATE, an SMS template of APP or of every app (repeatable; "
                   "default: template 1 for every app)");
    app.add_option("--state", args.options.statePath,
                   "file that keeps the sub-accounts and messages across runs (created with "
                   "mode 0600)");
    app.add_option("--port", args.options.port, "port to listen on, 0 for any free one")
        ->check(CLI::Range(0, 65535));
    app.add_flag("--plain", args.plain, "plain TCP instead of TLS");
    app.add_option("--ca-out", args.options.caPemPath,
                   "where to write the generated CA certificate (default: a temporary file)");
    // Both bounds are cast so that Range checks the value as size_t, the type of keep.
    app.add_option("--keep", args.options.keep,
                   "the newest N requests, messages, calls and callback attempts are kept "
                   "(sub-accounts all)")
        ->check(CLI::Range(static_cast<std::size_t>(1), static_cast<std::size_t>(100000000)));
    // An explicit 0 is refused here; the limit is off only when the flag is left out and rateLimit
    // keeps its 0.
    app.add_option("--rate-limit", args.options.rateLimit,
                   "requests per account and second the platform takes; beyond it the answer "
                   "is HTTP 429 with Retry-After (default: no limit)")
        ->check(CLI::PositiveNumber);
    app.add_option("--window", args.options.timestampWindowSeconds,
                   "accepted timestamp skew in seconds, either side")
        ->check(CLI::NonNegativeNumber);
    addSandboxOptions(app, args.sandbox);
}

int runProgram(ProgramArgs args, const std::string &name) {
    // Comes before the sandbox starts its threads, so the cap is in force when they first
    // allocate.
    mallopt(M_ARENA_MAX, kMallocArenas);
    Options &options = args.options;
    options.tls = !args.plain;
    if (!collectAccounts(args, options, name)) return 2;
    // Taken before the demo account is added, because afterwards the list is never empty.
    bool demo = options.accounts.empty();
    if (demo) {
        std::optional<Account> account = throwawayAccount();
        if (!account) {
            std::cerr << name << ": no random source for the demo token\n";
            return 1;
        }
        options.accounts.push_back(*account);
    }
    // Must precede addTemplates, or a bare template id would find no application to go to.
    if (options.appIds.empty()) options.appIds.push_back(kDemoAppId);
    if (!addTemplates(args.templateTexts, options)) {
        std::cerr << name << ": --template wants [APP:]TEMPLATE\n";
        return 2;
    }
    // Set before the Sandbox is built, since it gets its options in the constructor.
    options.onRequest = printRequest;
    std::string why;
    std::optional<SandboxSettings> settings = collectSandboxSettings(args.sandbox, why);
    if (!settings) {
        std::cerr << name << ": " << why << "\n";
        return 2;
    }
    settings->onCallback = printCallback;

    // Declared ahead of the sandbox so that it exists before the sandbox's threads start, and is
    // destroyed after the sandbox.
    StopSignals stopSignals;
    Sandbox sandbox(options, *settings);
    if (!sandbox.start()) {
        std::cerr << name << ": " << sandbox.error() << "\n";
        return 1;
    }
    printReachability(sandbox.server(), options, demo);
    printConsole(sandbox, *settings);
    std::cout << "Stop with Ctrl-C." << std::endl;
    stopSignals.wait();
    // Stopped explicitly rather than by the destructor, so the last line is printed only once the
    // stop is done.
    sandbox.stop();
    std::cout << "quilvo-sim stopped" << std::endl;
    return 0;
}

}  // namespace quilvo_sim
