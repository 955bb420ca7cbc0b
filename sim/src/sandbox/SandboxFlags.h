// The flags of the sandbox around the simulator: faults, the console and
// callbacks, shared by quilvo-sim and `quilvo sim`.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Sandbox.h"
#include "faults/FaultFlags.h"

namespace quilvo_sim {

struct SandboxArgs {
    FaultArgs faults;
    bool console = false;
    std::string consoleHost = "127.0.0.1";
    std::vector<std::string> consoleAllowedHosts;
    int consolePort = 8884;
    std::string consoleTokenFile;
    CallbackSettings callbacks;
};

// Adds the fault flags, --console, --console-host, --console-allow-host, --console-port,
// --console-token-file, --callback-delay-ms and --callback-any-host.
void addSandboxOptions(CLI::App &app, SandboxArgs &args);

// nullopt, with why, when a fault plan or the token cannot be read.
std::optional<SandboxSettings> collectSandboxSettings(const SandboxArgs &args, std::string &why);

}  // namespace quilvo_sim
