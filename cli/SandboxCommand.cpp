// quilvo sandbox info | reset | serve: the embedded sandbox that answers when
// nothing is configured, shown, started afresh, or served to other hosts.
#include <iostream>
#include <memory>

#include "Command.h"
#include "EmbeddedSim.h"
#include "Output.h"
#include "StopSignals.h"

namespace quilvo_cli {
namespace {

// What a host needs to reach the sandbox while `quilvo sandbox serve` runs;
// the token stays in its file.
Record sandboxRecord(const EmbeddedSim &sim) {
    const SandboxFolder &folder = *sim.sandbox();
    Connection connection = sim.connection();
    return {{"folder", folder.path().string()},
            {"server", connection.address + ":" + std::to_string(connection.port)},
            {"caFile", connection.caFile},
            {"accountSid", connection.accountSid},
            {"tokenFile", folder.tokenPath()},
            {"appId", connection.appId},
            {"subAccounts", sim.subAccounts().size()},
            {"messages", sim.messages().size()}};
}

void printSandbox(const EmbeddedSim &sim, bool json) {
    if (json) {
        printJson(sandboxRecord(sim));
        return;
    }
    printBlock(sandboxRecord(sim), "");
    std::cout << "Other hosts reach it while quilvo sandbox serve runs: init(server, port), "
                 "setCaFile(caFile), setAccount(accountSid, the token in tokenFile), "
                 "setAppId(appId)."
              << std::endl;
}

int startSandbox(EmbeddedSim &sim) {
    std::string why;
    if (sim.startSandbox(why)) return kExitOk;
    std::cerr << "quilvo: " << why << std::endl;
    return kExitFailed;
}

// While another quilvo serves the sandbox, what its files say, the address
// it serves on included.
int servedInfo(long pid, bool json) {
    SandboxFolder folder;
    std::string why;
    if (!folder.peek(why)) {
        std::cerr << "quilvo: " << why << std::endl;
        return kExitFailed;
    }
    Record record = {{"folder", folder.path().string()},
                     {"server", "https://127.0.0.1:" + std::to_string(folder.port())},
                     {"caFile", folder.caPath()},
                     {"accountSid", folder.account().sid},
                     {"tokenFile", folder.tokenPath()},
                     {"appId", folder.appId()},
                     {"servedBy", pid}};
    json ? printJson(record) : printBlock(record, "");
    return kExitOk;
}

int info(bool json) {
    if (long pid = SandboxFolder().holder(); pid >= 0) return servedInfo(pid, json);
    EmbeddedSim sim;
    if (int status = startSandbox(sim); status != kExitOk) return status;
    printSandbox(sim, json);
    return kExitOk;
}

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

int serve(bool json, quilvo_sim::StopSignals &signals) {
    EmbeddedSim sim;
    if (int status = startSandbox(sim); status != kExitOk) return status;
    printSandbox(sim, json);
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
    // Blocked before the simulator's threads start, so only the wait sees them.
    auto signals = std::make_shared<std::optional<quilvo_sim::StopSignals>>();
    return {{infoApp, [json] { return info(*json); }},
            {resetApp, [] { return reset(); }},
            {serveApp, [json, signals] {
                 signals->emplace();
                 return serve(*json, **signals);
             }}};
}

}  // namespace quilvo_cli
