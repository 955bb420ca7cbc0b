// quilvo sandbox info | reset | serve: the embedded sandbox that answers when
// nothing is configured, shown, started afresh, or served to other hosts.
#include <iostream>
#include <memory>

#include "Command.h"
#include "EmbeddedSim.h"
#include "Output.h"
#include "StateFile.h"
#include "StopSignals.h"

namespace quilvo_cli {
namespace {

// The embedded sandbox serves TLS on loopback (EmbeddedSim).
const std::string kSandboxAddress = "https://127.0.0.1";

// What a host needs to reach the sandbox while `quilvo sandbox serve` runs;
// the token stays in its file.
Record sandboxRecord(const SandboxFolder &folder, const std::string &server,
                     const quilvo_sim::StateCounts &counts) {
    return {{"folder", folder.path().string()},  {"server", server},
            {"caFile", folder.caPath()},         {"accountSid", folder.account().sid},
            {"tokenFile", folder.tokenPath()},   {"appId", folder.appId()},
            {"subAccounts", counts.subAccounts}, {"messages", counts.messages}};
}

Record sandboxRecord(const EmbeddedSim &sim) {
    Connection connection = sim.connection();
    return sandboxRecord(*sim.sandbox(), connection.address + ":" + std::to_string(connection.port),
                         {sim.subAccounts().size(), sim.messages().size()});
}

void printSandbox(const Record &record, bool json) {
    if (json) {
        printJson(record);
        return;
    }
    printBlock(record, "");
    std::cout << "Other hosts reach it while quilvo sandbox serve runs: init(server, port), "
                 "setCaFile(caFile), setAccount(accountSid, the token in tokenFile), "
                 "setAppId(appId)."
              << std::endl;
}

// Turns a failed start into a message on standard error and an exit status, so that info() and
// serve() can pass the status straight on.
int startSandbox(EmbeddedSim &sim) {
    std::string why;
    if (sim.startSandbox(why)) return kExitOk;
    std::cerr << "quilvo: " << why << std::endl;
    return kExitFailed;
}

// Reads no more than it prints: the folder's account and port, and the
// counts at the start of the state file, without starting the simulator.
// While another quilvo serves the sandbox its files are read without the
// lock, and its pid is shown with the address it serves on.
int info(bool json) {
    std::string why;
    SandboxFolder folder;
    long servedBy = folder.holder();
    bool opened = servedBy >= 0 ? folder.peek(why) : folder.open(why);
    std::optional<quilvo_sim::StateCounts> counts;
    if (opened) counts = quilvo_sim::readStateCounts(folder.statePath(), why);
    if (!counts) {
        std::cerr << "quilvo: " << why << std::endl;
        return kExitFailed;
    }
    Record record =
        sandboxRecord(folder, kSandboxAddress + (":" + std::to_string(folder.port())), *counts);
    if (servedBy >= 0) record["servedBy"] = servedBy;
    printSandbox(record, json);
    return kExitOk;
}

// Works on the folder alone, without a simulator. The lock taken by open() is held until folder
// goes out of scope at the return.
int reset() {
    std::string why;
    SandboxFolder folder;
    if (!folder.open(why) || !folder.reset(why)) {
        std::cerr << "quilvo: " << why << std::endl;
        return kExitFailed;
    }
    std::cout << "The sandbox in " << folder.path().string()
              << " starts afresh: a new account, token and CA, no sub-accounts, no messages."
              << std::endl;
    return kExitOk;
}

// A team sharing the sandbox reads what arrived in its console.
struct ServeArgs {
    bool console = false;
    std::string consoleTokenFile;
};

int serve(bool json, const ServeArgs &args, quilvo_sim::StopSignals &signals) {
    EmbeddedSim sim;
    if (int status = startSandbox(sim); status != kExitOk) return status;
    Record record = sandboxRecord(sim);
    if (args.console) {
        std::string why;
        std::string url = sim.startConsole(args.consoleTokenFile, why);
        if (url.empty()) {
            std::cerr << "quilvo: the console did not start: " << why << std::endl;
            return kExitFailed;
        }
        record["console"] = url;
        record["consoleWritable"] = sim.consoleWritable();
    }
    printSandbox(record, json);
    std::cerr << "Stop with Ctrl-C." << std::endl;
    signals.wait();
    return kExitOk;
}

}  // namespace

std::vector<Command> addSandboxCommands(CLI::App &root) {
    CLI::App *group = root.add_subcommand(
        "sandbox", "the embedded sandbox that answers when no server and no account are given");
    group->require_subcommand(1);
    group->footer("");
    auto json = std::make_shared<bool>(false);
    CLI::App *infoApp =
        group->add_subcommand("info", "where the sandbox keeps its state and how hosts reach it");
    infoApp->add_flag("--json", *json, "print one JSON object instead of text");
    CLI::App *resetApp = group->add_subcommand(
        "reset", "forget the sandbox: a new account, token and CA, no sub-accounts or messages");
    CLI::App *serveApp = group->add_subcommand(
        "serve", "serve the sandbox on its port until Ctrl-C, for other hosts");
    serveApp->add_flag("--json", *json, "print the settings as one JSON object");
    auto serveArgs = std::make_shared<ServeArgs>();
    serveApp->add_flag("--console", serveArgs->console,
                       "also serve the web console on an ephemeral port of 127.0.0.1");
    serveApp->add_option("--console-token-file", serveArgs->consoleTokenFile,
                         "file whose first line is the token that lets the console change faults "
                         "and clear records");
    // Blocked before the simulator's threads start, so only the wait sees them.
    auto signals = std::make_shared<std::optional<quilvo_sim::StopSignals>>();
    return {{infoApp, [json] { return info(*json); }},
            {resetApp, [] { return reset(); }},
            {serveApp, [json, serveArgs, signals] {
                 signals->emplace();
                 return serve(*json, *serveArgs, **signals);
             }}};
}

}  // namespace quilvo_cli
