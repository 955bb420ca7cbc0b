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
    std::vector<std::string> accountTexts;   // SID:TOKEN each
    std::string accountsFile;                // one SID:TOKEN per line
    std::vector<std::string> templateTexts;  // [APP:]TEMPLATE each
    Options options;
    bool plain = false;
    SandboxArgs sandbox;
};

// Adds --account, --accounts-file, --app-id, --template, --state, --port,
// --plain, --ca-out, --window and the sandbox's flags (faults, console,
// callbacks) to app.
void addProgramOptions(CLI::App &app, ProgramArgs &args);

// The --template texts into options.templateIds: "APP:ID" gives APP the
// template ID, a bare "ID" every application in options.appIds; an
// application named so loses the default template "1". False on a text
// with an empty APP or ID.
bool addTemplates(const std::vector<std::string> &texts, Options &options);

// Serves until a stop signal; name prefixes the error messages. Call it
// before any other thread starts, so the stop signals reach only its wait.
int runProgram(ProgramArgs args, const std::string &name);

}  // namespace quilvo_sim
