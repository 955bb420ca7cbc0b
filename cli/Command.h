// A sub-command: where CLI11 parses it and what runs when it was chosen.
// The operations come from their table (OperationEntries.h); demo and sim
// are the others, and the groups sandbox and config.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <vector>

namespace quilvo_cli {

struct Command {
    CLI::App *app;
    std::function<int()> run;  // returns the exit status
};

Command addDemoCommand(CLI::App &root);
Command addSimCommand(CLI::App &root);
std::vector<Command> addSandboxCommands(CLI::App &root);
std::vector<Command> addConfigCommands(CLI::App &root);
std::vector<Command> addCampaignCommands(CLI::App &root);

}  // namespace quilvo_cli
