// The simulator as a foreground program, until SIGINT or SIGTERM: its flags
// and its run, shared by quilvo-sim and `quilvo sim`.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "SimConfig.h"
#include "sandbox/SandboxFlags.h"

namespace quilvo_sim {

struct ProgramArgs {
    std::vector<std::string> accountTexts;  // SID:TOKEN each
    std::string accountsFile;               // one SID:TOKEN per line
    Options options;
    bool plain = false;
    SandboxArgs sandbox;
};

// Adds --account, --app-id, --port, --plain, --ca-out, --window and the
// sandbox's flags (faults, console, callbacks) to app.
void addProgramOptions(CLI::App &app, ProgramArgs &args);

// Serves until a stop signal; name prefixes the error messages. Call it
// before any other thread starts, so the stop signals reach only its wait.
int runProgram(ProgramArgs args, const std::string &name);

}  // namespace quilvo_sim
